# Where `cmake --install` puts the window program and what a Linux desktop needs to offer it:
# the program in bin (kova-cli's rule sits in cli/), the menu entry, the icon in the hicolor
# theme, and the help page in share/kova, which the help viewer finds from bin/../share/kova.

install(TARGETS kova RUNTIME DESTINATION bin)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kova.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/kova32.png
        DESTINATION share/icons/hicolor/32x32/apps RENAME kova.png)
install(FILES ${KOVA_HELP_PAGE} DESTINATION share/kova)
