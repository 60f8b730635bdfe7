# Where `cmake --install` puts the module: a plug-in folder of its own below the library folder,
# found by the installed module_host through the path from its own folder, so that a tree
# installed under any prefix works as it lies.
set(MODULE_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/redfish_module" CACHE STRING
  "Folder of the installed module library, below the installation prefix unless absolute")

cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
  OUTPUT_VARIABLE module_full_bindir)
cmake_path(ABSOLUTE_PATH MODULE_INSTALL_MODULEDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
  OUTPUT_VARIABLE module_full_moduledir)
file(RELATIVE_PATH MODULE_INSTALLED_MODULE_FROM_BINDIR "${module_full_bindir}" "${module_full_moduledir}")
