# The heading dialog, the About dialog, the help viewer, the export and clipboard commands and the
# close save, with the program icon and the help page they ship. Included at the end of this
# folder's CMakeLists.txt, once the library kova_ui exists.

target_sources(kova_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/close_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compare_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/head_set_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heading_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/large_list_offer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_form_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_export_dialogs.cpp)
# Named "dialogs" after the file: program_icon.cpp calls its initialiser by that name.
qt_add_resources(kova_dialog_resources ${CMAKE_CURRENT_LIST_DIR}/dialogs.qrc)
target_sources(kova_ui PRIVATE ${kova_dialog_resources})
target_link_libraries(kova_ui PUBLIC kova_export kova_workbook kova_settings kova_platform Qt6::Widgets)

# The help page beside the program in the build tree, where the help viewer looks first
# ("help" next to the program file); an installed program finds it in share/kova.
set(KOVA_HELP_PAGE ${CMAKE_CURRENT_LIST_DIR}/help/KOVA.html)
configure_file(${KOVA_HELP_PAGE} ${CMAKE_CURRENT_BINARY_DIR}/help/KOVA.html COPYONLY)

include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
set_property(GLOBAL PROPERTY KOVA_UI_HAS_DIALOGS ON)
