# zantor_windows_resources(TARGET DESCRIPTION): gives a Windows program its
# version resource and application manifest.
function(zantor_windows_resources target description)
  set(ZANTOR_RC_NAME ${target})
  set(ZANTOR_RC_DESCRIPTION "${description}")
  set(ZANTOR_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zantor.manifest ${ZANTOR_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
