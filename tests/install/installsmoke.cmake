# Installs the build into a temporary prefix and starts the installed program
# once, offscreen, with a fresh home: the user's settings must appear in that
# home and the shipped settings file must stay as installed.
#   cmake -DBUILD_DIR=<build> -DWORK=<scratch folder> -DAPP_ID=<desktop id> -P installsmoke.cmake
foreach(v BUILD_DIR WORK APP_ID)
  if(NOT ${v})
    message(FATAL_ERROR "installsmoke.cmake needs ${v}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
set(home "${WORK}/home")
file(MAKE_DIRECTORY "${home}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(data "${prefix}/share/evrin-viewer")
foreach(f bin/evrin-viewer share/evrin-viewer/Ini/EvrinViewer.ini share/evrin-viewer/Config/Version.txt
    share/evrin-viewer/Lang/LANG_ENG.txt share/evrin-viewer/Lang/LANG_GER.txt share/evrin-viewer/Lang/LANG_PTB.txt
    share/evrin-viewer/help/Evrin-Viewer_User_Manual_ENG.htm share/evrin-viewer/Examples/ENG/Amplify.mathViewer
    share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/scalable/apps/evrin-viewer.svg share/icons/hicolor/48x48/apps/evrin-viewer.png
    share/man/man1/evrin-viewer.1.gz share/doc/evrin-viewer/copyright share/doc/evrin-viewer/changelog.gz
    share/lintian/overrides/evrin-viewer)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS "${prefix}/bin/Ini" OR EXISTS "${prefix}/bin/Lang")
  message(FATAL_ERROR "runtime files were put beside the installed binary")
endif()

file(SHA256 "${data}/Ini/EvrinViewer.ini" shipped_before)

# Without a display the program says why and ends with 1 (Qt alone aborts).
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
          "HOME=${home}" "${prefix}/bin/evrin-viewer"
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET TIMEOUT 60)
if(NOT rc STREQUAL "1" OR NOT err MATCHES "no display")
  message(FATAL_ERROR "without a display: exit '${rc}', '${err}'")
endif()

# Starts the installed program with only the fresh home; fails on any error.
function(start_installed)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME --unset=XDG_STATE_HOME
            "HOME=${home}" QT_QPA_PLATFORM=offscreen EVRIN_VIEWER_QUIT_AFTER_START=1
            "${prefix}/bin/evrin-viewer"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "the installed program did not start and quit: ${rc}\n${out}\n${err}")
  endif()
endfunction()

start_installed()
set(user_ini "${home}/.config/Tarvik/EvrinViewer.ini")
if(NOT EXISTS "${user_ini}")
  message(FATAL_ERROR "no settings under the fresh home (${user_ini})")
endif()
file(STRINGS "${user_ini}" language REGEX "^Language=")
if(NOT language STREQUAL "Language=ENG")
  message(FATAL_ERROR "the user's settings are not the shipped ones: '${language}'")
endif()
if(NOT EXISTS "${home}/.local/share/Tarvik/Evrin-Viewer/LogFile/EvrinViewer_0.txt")
  message(FATAL_ERROR "no action log under the fresh home")
endif()

# A second start keeps what the user chose.
file(READ "${user_ini}" text)
string(REPLACE "Language=ENG" "Language=GER" text "${text}")
file(WRITE "${user_ini}" "${text}")
start_installed()
file(STRINGS "${user_ini}" language REGEX "^Language=")
if(NOT language STREQUAL "Language=GER")
  message(FATAL_ERROR "the user's settings were replaced on the second start: '${language}'")
endif()

file(SHA256 "${data}/Ini/EvrinViewer.ini" shipped_after)
if(NOT shipped_before STREQUAL shipped_after)
  message(FATAL_ERROR "the shipped settings file was changed")
endif()
file(REMOVE_RECURSE "${WORK}")
