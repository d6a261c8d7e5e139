# Helpers shared by the folders' CMakeLists.

# platform_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# A GoogleTest executable whose cases CTest runs one process each; every process gets a fresh
# temporary registry (tests/support/test_main.cpp).
function(platform_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE test_support platform platform_internal project_warnings
                        GTest::gtest GTest::gmock ${ARG_LIBS})
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# platform_add_benchmark(NAME SOURCES src... [LIBS lib...])
function(platform_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE platform platform_internal project_warnings
                        benchmark::benchmark_main ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY PROJECT_BENCHMARKS ${name})
endfunction()
