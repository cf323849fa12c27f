# `cmake --install build --prefix P`: the program in P/bin, its read-only files
# in P/share/evrin-viewer (found from the binary as ../share/evrin-viewer), the
# menu entry, the AppStream metainfo, the icon, the manual page and the
# package's changelog and copyright. The shipped settings file is
# only a template there: each user gets a copy in ~/.config/Tarvik.
# `cpack -G DEB` in the build folder packs the same files for /usr.
include(GNUInstallDirs)

set(EVRIN_APP_ID example.evrin_rec.EvrinViewer)
set(EVRIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS evrin-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ DESTINATION ${CMAKE_INSTALL_DATADIR}/evrin-viewer)
install(FILES ${EVRIN_PACKAGING_DIR}/${EVRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The release's day in the form a Debian changelog wants ("Sun, 13 Dec 2026
# 00:00:00 +0000"), from EVRIN_PACKAGE_DATE (YYYY-MM-DD: EVRIN_RELEASE_DATE or
# the later day of the build, cmake/BuildVersion.cmake).
if(NOT EVRIN_PACKAGE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "The release date is not YYYY-MM-DD: ${EVRIN_PACKAGE_DATE}")
endif()
set(_year ${CMAKE_MATCH_1})
set(_month ${CMAKE_MATCH_2})
set(_day2 ${CMAKE_MATCH_3})
string(REGEX REPLACE "^0" "" _month ${_month})
string(REGEX REPLACE "^0" "" _day ${_day2})
# Sakamoto's day of the week, 0 = Sunday.
set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR _index "${_month} - 1")
list(GET _offsets ${_index} _offset)
set(_y ${_year})
if(_month LESS 3)
  math(EXPR _y "${_y} - 1")
endif()
math(EXPR _weekday "(${_y} + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + ${_offset} + ${_day}) % 7")
set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _weekdays ${_weekday} _weekday)
list(GET _months ${_index} _monthname)
set(EVRIN_PACKAGE_DATE_RFC2822 "${_weekday}, ${_day2} ${_monthname} ${_year} 00:00:00 +0000")

configure_file(${EVRIN_PACKAGING_DIR}/${EVRIN_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${EVRIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${EVRIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${EVRIN_PACKAGING_DIR}/icons/evrin-viewer.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${EVRIN_PACKAGING_DIR}/icons/${size}/evrin-viewer.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian package: evrin-viewer_<version>_<arch>.deb, installed with
# `apt install ./evrin-viewer_*.deb`; the version carries the build
# (3.64+<day>.<commits>.g<commit>), so that apt tells two builds apart.
set(CPACK_PACKAGE_NAME evrin-viewer)
set(CPACK_PACKAGE_VERSION ${EVRIN_PACKAGE_VERSION})
# cpack builds `all` before it packs: in a build without tests that is only
# what is installed, and the plot demo is built on request (--target plotdemo).
if(NOT EVRIN_BUILD_TESTS)
  set_target_properties(plotdemo PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
set(CPACK_PACKAGE_VENDOR Tarvik)
set(CPACK_PACKAGE_CONTACT "Tarvik <support@evrin-rec.example>")

# The manual page, the changelog and the copyright where Debian keeps them,
# the first two compressed without a time stamp (the same sources give the
# same bytes), and the notes for lintian.
find_program(EVRIN_GZIP gzip REQUIRED)
set(EVRIN_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${EVRIN_PACKAGING_DIR}/evrin-viewer.1.in ${EVRIN_PACKAGING_BUILD_DIR}/evrin-viewer.1 @ONLY)
configure_file(${EVRIN_PACKAGING_DIR}/changelog.in ${EVRIN_PACKAGING_BUILD_DIR}/changelog @ONLY)
foreach(doc evrin-viewer.1 changelog)
  execute_process(COMMAND ${EVRIN_GZIP} -9nc ${EVRIN_PACKAGING_BUILD_DIR}/${doc}
    OUTPUT_FILE ${EVRIN_PACKAGING_BUILD_DIR}/${doc}.gz RESULT_VARIABLE _rc)
  if(_rc)
    message(FATAL_ERROR "gzip ${doc} failed: ${_rc}")
  endif()
endforeach()
install(FILES ${EVRIN_PACKAGING_BUILD_DIR}/evrin-viewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${EVRIN_PACKAGING_BUILD_DIR}/changelog.gz ${EVRIN_PACKAGING_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/evrin-viewer)
install(FILES ${EVRIN_PACKAGING_DIR}/evrin-viewer.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME evrin-viewer)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for recordings of the EvrinRec data logger")
set(CPACK_PACKAGE_DESCRIPTION "Evrin-Viewer imports the EvrinRec data logger's SD-card log, measurement files,
CSV tables and CAN traces, plots recordings of millions of samples, measures,
derives and exports them, configures the logger over a serial port and records
live CAN traffic.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.evrin-rec.example)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the binary links, with the versions it needs, come from
# dpkg-shlibdeps (dpkg-dev). By hand: what the program loads or runs
# without linking it: the SVG plugin and icon theme for its toolbar icons,
# Qt's own texts in German and Portuguese, and mkfs.vfat for SD cards.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5svg5 (>= 5.15), breeze-icon-theme, qttranslations5-l10n, dosfstools")
# Formatting a card as a user goes through udisks; manuals and links open with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, xdg-utils")
# The report as .doc/.docx comes from a headless office suite.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer")
include(CPack)
