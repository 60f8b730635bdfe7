# Installs the build tree BUILD_DIR into a new prefix PREFIX and runs the installed module_host
# there without --module: it must load the installed module, and fail once that module is gone
# (so it never falls back on the build tree).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed: ${result}")
endif()

set(program "${PREFIX}/bin/module_host")
execute_process(COMMAND "${program}" info RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "^Module information")
  message(FATAL_ERROR "the installed module_host did not load the installed module (${result}): ${err}")
endif()

file(GLOB modules "${PREFIX}/lib*/redfish_module/*.so")
if(NOT modules)
  message(FATAL_ERROR "no module installed below ${PREFIX}")
endif()
file(REMOVE ${modules})
execute_process(COMMAND "${program}" info RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 69)
  message(FATAL_ERROR "without the installed module, module_host gave ${result} instead of 69: ${err}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed into ${PREFIX}: module_host loads the installed module")
