# The include graph check against small trees written here, one per case:
#   cmake -DCHECK=<check_include_graph.cmake> -DWORK_DIR=<scratch folder> -P check_include_graph_test.cmake
# A case is its name, the outcome expected ("pass" or "fail"), a text the check's output must
# hold, and its files as path=include pairs (each file holds the one include, or nothing).
cmake_minimum_required(VERSION 3.25)

set(failures 0)

function(check_case name outcome expected_text)
  set(tree "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${tree}")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" split)
    if(split EQUAL -1)
      set(path "${entry}")
      set(content "")
    else()
      string(SUBSTRING "${entry}" 0 ${split} path)
      math(EXPR from "${split} + 1")
      string(SUBSTRING "${entry}" ${from} -1 include)
      set(content "#include ${include}\n")
    endif()
    file(WRITE "${tree}/${path}" "${content}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(outcome STREQUAL "pass")
    if(result EQUAL 0)
      set(outcome_met TRUE)
    else()
      set(outcome_met FALSE)
    endif()
  elseif(result EQUAL 0)
    set(outcome_met FALSE)
  else()
    set(outcome_met TRUE)
  endif()
  string(FIND "${output}" "${expected_text}" text_at)
  if(NOT outcome_met OR text_at EQUAL -1)
    message(SEND_ERROR "case ${name}: expected to ${outcome} with \"${expected_text}\"; exit ${result}, output:\n${output}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

check_case(one_way pass "3 components, no cycle"
  "foundation/include/libbase/base.hpp"
  "rest/include/librest/rest.hpp=<libbase/base.hpp>"
  "redfish/src/client.cpp=<librest/rest.hpp>")
check_case(two_components_in_a_cycle fail "cycle: alpha -> beta -> alpha"
  "alpha/include/alpha/a.hpp=<beta/b.hpp>"
  "beta/src/b.cpp=<alpha/a.hpp>"
  "beta/include/beta/b.hpp")
check_case(three_components_in_a_cycle fail "alpha/include/alpha/a.hpp includes gamma/include/gamma/g.hpp"
  "alpha/include/alpha/a.hpp=<gamma/g.hpp>"
  "beta/include/beta/b.hpp=<alpha/a.hpp>"
  "gamma/include/gamma/g.hpp=<beta/b.hpp>")
check_case(framework_includes_redfish fail "framework must not depend on redfish"
  "framework/include/libframe/f.hpp=<redfish/sensor.hpp>"
  "redfish/include/redfish/sensor.hpp")
check_case(stand_in_includes_module_by_relative_path fail
  "platform/framework_library must not depend on module"
  "platform/framework_library/src/wrapper.cpp=\"../../../module/src/exports.hpp\""
  "module/src/exports.hpp")
check_case(framework_core_includes_redfish fail "framework_core must not depend on redfish"
  "framework_core/include/libcore/c.hpp=<redfish/sensor.hpp>"
  "redfish/include/redfish/sensor.hpp")
check_case(redfish_includes_framework pass "redfish: framework"
  "framework/include/libframe/f.hpp"
  "redfish/src/sensor.cpp=<libframe/f.hpp>")
check_case(one_header_below_two_components fail "<shared/x.hpp> lies below the include/ folders of two components: alpha and beta"
  "alpha/include/shared/x.hpp"
  "beta/include/shared/x.hpp"
  "gamma/src/g.cpp=<shared/x.hpp>")
# Test folders and build trees are no part of the graph; headers found nowhere are not either.
check_case(tests_build_trees_and_outside_headers pass "2 components, no cycle"
  "alpha/include/alpha/a.hpp=<vector>"
  "alpha/tests/a_test.cpp=<beta/b.hpp>"
  "beta/include/beta/b.hpp=<alpha/a.hpp>"
  "build/CMakeCache.txt"
  "build/gen/include/beta/generated.hpp=<alpha/a.hpp>"
  "build/gen/src/generated.cpp=<beta/b.hpp>")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the include graph check failed")
endif()
