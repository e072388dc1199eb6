# Every outside package, found in one place; a missing one names the Debian package to install.
# scripts/install-deps.sh installs them all.

function(kova_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package '${package}' "
                        "(or run scripts/install-deps.sh)")
  endif()
endfunction()

find_package(ICU COMPONENTS uc i18n)
kova_require(ICU_FOUND "ICU" libicu-dev)

find_package(Threads REQUIRED)

if(KOVA_BUILD_UI)
  find_package(Qt6 COMPONENTS Core Gui Widgets Test)
  kova_require(Qt6_FOUND "Qt 6 Widgets" qt6-base-dev)
endif()

if(BUILD_TESTING)
  find_package(GTest)
  kova_require(GTest_FOUND "GoogleTest" "libgtest-dev libgmock-dev")
endif()

if(KOVA_BUILD_BENCH)
  find_package(benchmark)
  kova_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
endif()
