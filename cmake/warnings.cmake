# The warnings of our own code, as the usage requirements of one target that every target of this
# tree links privately (module_warnings_for_all_targets, called once every folder is added).
# Warnings are errors only with MODULE_WERROR: our test command turns it on, a user's or
# packager's build keeps them warnings, whatever compiler or optimisation level it uses.
add_library(module_warnings INTERFACE)
target_compile_options(module_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(MODULE_WERROR)
  target_compile_options(module_warnings INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 reports accesses inside libstdc++'s std::string and std::vector that cannot
    # happen (-Wrestrict, -Warray-bounds, -Wstringop-overflow): known false alarms of that
    # release, kept visible as warnings but never errors.
    target_compile_options(module_warnings INTERFACE
      -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endif()

# Links module_warnings into every target that compiles code, below `dir`.
function(module_warnings_for_all_targets dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE module_warnings)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    module_warnings_for_all_targets("${subdirectory}")
  endforeach()
endfunction()
