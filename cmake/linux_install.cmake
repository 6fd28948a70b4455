# What `cmake --install` puts under the prefix on Linux: the two programs, the desktop entry
# with its icons and AppStream metainfo, and vistrel-cli's man page.
include(GNUInstallDirs)
install(TARGETS vistrel vistrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(linux_files "${PROJECT_SOURCE_DIR}/packaging/linux")
install(FILES "${linux_files}/org.vistrel.Vistrel.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${linux_files}/org.vistrel.Vistrel.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${linux_files}/org.vistrel.Vistrel.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES "${linux_files}/icon-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME org.vistrel.Vistrel.png)
endforeach()
set(man_page "${CMAKE_BINARY_DIR}/vistrel-cli.1")
add_custom_command(OUTPUT "${man_page}"
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:vistrel-cli> -DOUT=${man_page}
          -DVERSION=${PROJECT_VERSION} -P "${PROJECT_SOURCE_DIR}/cmake/man_page.cmake"
  DEPENDS vistrel-cli "${PROJECT_SOURCE_DIR}/cmake/man_page.cmake"
  COMMENT "vistrel-cli's man page from its --help")
add_custom_target(man_page ALL DEPENDS "${man_page}")
install(FILES "${man_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
