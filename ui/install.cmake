# Where `cmake --install` puts the window program and what a Linux desktop needs to offer it: the
# program in bin (kova-cli's rule sits in cli/), the menu entry, the AppStream file, the icons in
# the hicolor theme, and the help page in share/kova. The folders are GNUInstallDirs' own, so
# --prefix and the CMAKE_INSTALL_*DIR variables move them as packagers expect.

install(TARGETS kova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kova.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/kova32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME kova.png)
install(FILES ${KOVA_HELP_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/kova)

# The help viewer finds the installed help page from the program's own folder.
file(RELATIVE_PATH kova_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/kova)
target_compile_definitions(kova_ui PRIVATE KOVA_DATA_DIR_FROM_BIN="${kova_data_from_bin}")
