# Validates the menu entry and the AppStream metainfo as installed.
#   cmake -DSOURCE_DIR=<src> -DBUILD_DIR=<build> -DAPP_ID=<desktop id> -P validatemetadata.cmake
# Where desktop-file-utils or appstream is not installed it says so, and the
# test's SKIP_REGULAR_EXPRESSION marks it skipped.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message("SKIPPED: desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) is not installed")
  return()
endif()
foreach(check
    "${DESKTOP_FILE_VALIDATE};${SOURCE_DIR}/packaging/${APP_ID}.desktop"
    "${APPSTREAMCLI};validate;--no-net;${BUILD_DIR}/packaging/${APP_ID}.metainfo.xml")
  execute_process(COMMAND ${check} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(rc)
    message(FATAL_ERROR "failed: ${check}")
  endif()
endforeach()
