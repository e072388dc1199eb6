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

# The workbook export compresses its parts with zlib.
find_package(ZLIB 1.2.13)
kova_require(ZLIB_FOUND "zlib 1.2.13 or later" zlib1g-dev)
