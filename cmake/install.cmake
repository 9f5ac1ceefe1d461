# Installation (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
set(KALVEX_APP_ID org.ostrelle.Kalvex)

install(TARGETS kalvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kalvex-demo-server)
  install(TARGETS kalvex-demo-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES data/${KALVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${KALVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/kalvex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KALVEX_APP_ID}.svg)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/kalvex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KALVEX_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME kalvex)
set(CPACK_PACKAGE_VENDOR "Ostrelle")
set(CPACK_PACKAGE_CONTACT "Kalvex developers <dev@kalvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plays the statuses of a microblog list on a stage of cards")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt reads PNG, JPEG and GIF itself; WebP avatars (GoToSocial's defaults,
# many servers' uploads) need the image-format plugins, which no library
# link names, so the shared-library scan cannot find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-noto-color-emoji, ca-certificates, qt6-image-formats-plugins")
# Faces for statuses in Devanagari and Thai (the cards shape them with Qt).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-lohit-deva, fonts-tlwg-loma-ttf")
set(CPACK_STRIP_FILES ON)
include(CPack)
