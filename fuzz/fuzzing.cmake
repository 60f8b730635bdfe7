# Instruments all code for libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer.
# Included by the top-level CMakeLists.txt before any target exists; the fuzz targets
# themselves add -fsanitize=fuzzer when they link (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MODULE_FUZZ needs clang (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(MODULE_SANITIZE)
  message(FATAL_ERROR "MODULE_FUZZ brings its own sanitizers; leave MODULE_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
