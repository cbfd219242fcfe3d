# ZANTOR_SANITIZE instruments every target of the tree, libraries, programs and
# tests alike: the tests start zantor-cli and zantor-sim, which then run
# instrumented too.
if(NOT ZANTOR_SANITIZE)
  return()
endif()
if(ZANTOR_BUILD_FUZZERS)
  message(FATAL_ERROR "ZANTOR_SANITIZE and ZANTOR_BUILD_FUZZERS each choose the sanitizers: use one build folder for each")
endif()

# A finding stops the program, so that a test fails on it instead of passing
# with a report in its log.
add_compile_options(-fsanitize=${ZANTOR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${ZANTOR_SANITIZE})
message(STATUS "Sanitizers: ${ZANTOR_SANITIZE}")
