# The version of project() as a header for the programs: kova_version.h in the build tree, reached
# by linking the interface target kova_version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kova_version.h.in
               ${PROJECT_BINARY_DIR}/generated/kova_version.h @ONLY)
add_library(kova_version INTERFACE)
target_include_directories(kova_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
