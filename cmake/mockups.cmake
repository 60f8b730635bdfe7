# The real Redfish trees that tests and benchmarks read (outside this repository). Without them
# those cases skip; with MODULE_REQUIRE_MOCKUPS (on in our test command) configuring stops instead,
# so that no run passes with them quietly skipped.
set(MODULE_MOCKUP_DIR "${PROJECT_SOURCE_DIR}/../shared/mockups" CACHE PATH
  "Folder of the Redfish mockup trees read by the tests and benchmarks")
option(MODULE_REQUIRE_MOCKUPS "Stop configuring when MODULE_MOCKUP_DIR lacks a tree the tests read" OFF)

cmake_path(ABSOLUTE_PATH MODULE_MOCKUP_DIR BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" NORMALIZE
  OUTPUT_VARIABLE module_mockup_dir)
set(module_mockup_trees
  dmtf/public-bladed dmtf/public-cables dmtf/public-localstorage dmtf/public-rackmount1
  dmtf/public-telemetry dmtf/public-tower hpe-cray/DL325 hpe-cray/Gigabyte hpe-cray/XL675d_A100)
set(module_missing_mockups "")
foreach(tree IN LISTS module_mockup_trees)
  if(NOT EXISTS "${module_mockup_dir}/${tree}/index.json")
    list(APPEND module_missing_mockups ${tree})
  endif()
endforeach()

if(NOT module_missing_mockups)
  message(STATUS "Mockup trees: ${module_mockup_dir}")
elseif(MODULE_REQUIRE_MOCKUPS)
  list(JOIN module_missing_mockups ", " missing)
  message(FATAL_ERROR "MODULE_MOCKUP_DIR (${module_mockup_dir}) lacks the mockup trees ${missing}. "
    "Set MODULE_MOCKUP_DIR to the folder that holds them, or MODULE_REQUIRE_MOCKUPS=OFF to let "
    "the tests that read them skip.")
else()
  list(LENGTH module_missing_mockups count)
  message(WARNING "MODULE_MOCKUP_DIR (${module_mockup_dir}) lacks ${count} of the mockup trees: "
    "the tests and benchmarks that read them will skip.")
endif()
