# `cmake --install build --prefix P`: the program in P/bin, its read-only files
# in P/share/evrin-viewer (found from the binary as ../share/evrin-viewer), the
# menu entry, the AppStream metainfo and the icon. The shipped settings file is
# only a template there: each user gets a copy in ~/.config/Tarvik.
# `cpack -G DEB` in the build folder packs the same files for /usr.
include(GNUInstallDirs)

set(EVRIN_APP_ID example.evrin_rec.EvrinViewer)
set(EVRIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS evrin-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ DESTINATION ${CMAKE_INSTALL_DATADIR}/evrin-viewer)
install(FILES ${EVRIN_PACKAGING_DIR}/${EVRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
# `apt install ./evrin-viewer_*.deb`.
set(CPACK_PACKAGE_NAME evrin-viewer)
set(CPACK_PACKAGE_VENDOR Tarvik)
set(CPACK_PACKAGE_CONTACT "Tarvik <support@evrin-rec.example>")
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
# The libraries the binary links, the SVG plugin and icon theme for its
# toolbar icons, Qt's own texts in German and Portuguese, and mkfs.vfat for
# preparing SD cards.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), \
libqt5widgets5 (>= 5.15), libqt5printsupport5 (>= 5.15), libqt5serialport5 (>= 5.15), libqt5svg5 (>= 5.15), \
libqt5dbus5 (>= 5.15), libqwt-qt5-6 (>= 6.1), breeze-icon-theme, qttranslations5-l10n, dosfstools")
# Formatting a card as a user goes through udisks; manuals and links open with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, xdg-utils")
# The report as .doc/.docx comes from a headless office suite.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer")
include(CPack)
