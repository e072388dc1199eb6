# Every outside package, found in one place; a missing one names the Debian package to install.
# scripts/install-deps.sh installs them all.

function(kova_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package '${package}' "
                        "(or run scripts/install-deps.sh)")
  endif()
endfunction()

# The minimums are what Debian 12 ships; the README says the same.
find_package(ICU 72 COMPONENTS uc i18n)
kova_require(ICU_FOUND "ICU 72 or later" libicu-dev)

find_package(Threads REQUIRED)

if(KOVA_BUILD_UI)
  find_package(Qt6 6.4 COMPONENTS Core Gui Widgets Test)
  kova_require(Qt6_FOUND "Qt 6.4 or later (Widgets)" qt6-base-dev)
endif()

if(BUILD_TESTING)
  find_package(GTest)
  kova_require(GTest_FOUND "GoogleTest" "libgtest-dev libgmock-dev")
endif()

# Benchmarks are built when asked for (ON, which then needs Google Benchmark) or, by default,
# when Google Benchmark is installed; configuring never needs it otherwise.
set(KOVA_WITH_BENCH OFF)
if(KOVA_BUILD_BENCH STREQUAL "AUTO")
  find_package(benchmark QUIET)
  set(KOVA_WITH_BENCH ${benchmark_FOUND})
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found (libbenchmark-dev): the benchmarks are left out")
  endif()
elseif(KOVA_BUILD_BENCH)
  find_package(benchmark)
  kova_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
  set(KOVA_WITH_BENCH ON)
endif()

# The workbook export. Debian's pkg-config file gives the library's ABI number (4) as its version,
# so the version is read from the header the build compiles against.
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(XLSXWRITER IMPORTED_TARGET xlsxwriter)
endif()
set(KOVA_XLSXWRITER_OK OFF)
if(XLSXWRITER_FOUND)
  find_file(KOVA_XLSXWRITER_HEADER xlsxwriter.h HINTS ${XLSXWRITER_INCLUDE_DIRS} NO_CACHE)
  if(KOVA_XLSXWRITER_HEADER)
    file(STRINGS ${KOVA_XLSXWRITER_HEADER} lxw_version_line REGEX "^#define LXW_VERSION \"")
    string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" KOVA_XLSXWRITER_VERSION "${lxw_version_line}")
    if(KOVA_XLSXWRITER_VERSION VERSION_GREATER_EQUAL 1.1.4)
      set(KOVA_XLSXWRITER_OK ON)
      message(STATUS "libxlsxwriter ${KOVA_XLSXWRITER_VERSION}")
    endif()
  endif()
endif()
kova_require(KOVA_XLSXWRITER_OK "libxlsxwriter 1.1.4 or later (with pkg-config)" "libxlsxwriter-dev")
