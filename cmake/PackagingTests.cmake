# Tests of what the build makes and installs, as a packager would look at it. Included last, once
# every program target exists.

# Every program the build makes, in every folder.
function(kova_collect_programs dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found "$<TARGET_FILE:${t}>")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kova_collect_programs(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

kova_collect_programs(${PROJECT_SOURCE_DIR} kova_programs)
# An empty RUNPATH element makes the loader search the current folder for libraries.
add_test(NAME packaging.programs_have_no_empty_runpath_entry
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/no_empty_runpath.sh ${kova_programs})

add_test(NAME packaging.run_script_takes_folders_from_the_callers_folder
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/run_script_test.sh
                 ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})

# The manual pages and the completion as the build makes them...
add_test(NAME packaging.manual_pages_format_cleanly_and_describe_every_option
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/man_pages_test.sh
                 $<TARGET_FILE:kova-cli> ${KOVA_MAN_PAGES})
set_tests_properties(packaging.manual_pages_format_cleanly_and_describe_every_option
                     PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME packaging.bash_completion_offers_options_values_files_and_folders
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/completion_test.sh
                 ${PROJECT_SOURCE_DIR}/cli/kova-cli.bash $<TARGET_FILE:kova-cli>)
# ...and everything as `cmake --install` puts it into a fresh prefix.
add_test(NAME packaging.install_puts_valid_files_in_gnu_folders
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/install_test.sh
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${KOVA_BUILD_UI} "${KOVA_APPSTREAM_ID}")
set_tests_properties(packaging.install_puts_valid_files_in_gnu_folders
                     PROPERTIES SKIP_RETURN_CODE 77)

# Configuring the project anew, as a packager without Google Benchmark would.
add_test(NAME packaging.configuring_needs_google_benchmark_only_when_asked
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/configure_without_benchmark_test.sh
                 ${PROJECT_SOURCE_DIR} ${CMAKE_GENERATOR})
