# Where `cmake --install` puts the window program and what a Linux desktop needs to offer it: the
# program in bin (kova-cli's rule sits in cli/), the menu entry, the AppStream file, the icons in
# the hicolor theme, and the help page in share/kova. The folders are GNUInstallDirs' own, so
# --prefix and the CMAKE_INSTALL_*DIR variables move them as packagers expect.

install(TARGETS kova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kova.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/kova${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kova.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/kova.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The AppStream file is named after its component id and carries the version of project().
set(KOVA_APPSTREAM_ID org.kovaproject.kova CACHE INTERNAL "AppStream component id")
set(KOVA_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${KOVA_APPSTREAM_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kova.metainfo.xml.in ${KOVA_METAINFO} @ONLY)
install(FILES ${KOVA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KOVA_HELP_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/kova)

# The help viewer finds the installed help page from the program's own folder.
file(RELATIVE_PATH kova_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/kova)
target_compile_definitions(kova_ui PRIVATE KOVA_DATA_DIR_FROM_BIN="${kova_data_from_bin}")
