# module_test(NAME SOURCES src... LIBS lib... [ENVIRONMENT VAR=value...]): one GoogleTest executable,
# its cases registered with CTest, which runs them with the variables given.
# Suites and cases are named in lower snake_case (docs/architecture.md, Conventions).
if(MODULE_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  # The test peers and the fake Redfish server speak TLS with certificates made at test time.
  find_package(OpenSSL REQUIRED)
  include(GoogleTest)
  include(cmake/mockups.cmake)
endif()

function(module_test name)
  if(NOT MODULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    MODULE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MODULE_MOCKUP_DIR="${module_mockup_dir}")
  set(properties TIMEOUT 300)
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
