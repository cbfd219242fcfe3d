# ZANTOR_SANITIZE instruments every target of the tree, libraries, programs and
# tests alike: the tests start zantor-cli and zantor-sim, which then run
# instrumented too.
if(NOT ZANTOR_SANITIZE)
  return()
endif()
if(ZANTOR_BUILD_FUZZERS AND NOT ZANTOR_SANITIZE STREQUAL "address,undefined")
  message(FATAL_ERROR "the fuzz targets run under address,undefined: they cannot share a build with ZANTOR_SANITIZE=${ZANTOR_SANITIZE}")
endif()

# A finding stops the program, so that a test fails on it instead of passing
# with a report in its log.
add_compile_options(-fsanitize=${ZANTOR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${ZANTOR_SANITIZE})
message(STATUS "Sanitizers: ${ZANTOR_SANITIZE}")
