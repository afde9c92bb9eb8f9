# Warnings for the project's own targets.
function(corv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    # g++ 12 reports std::variant members as maybe-uninitialized at -O2, and
    # overlapping copies inside std::string at -O3, where there are none.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-restrict>
    $<$<CXX_COMPILER_ID:Clang>:-Wno-macro-redefined>)
endfunction()

# A test executable beside its library, registered with ctest, with the
# shared test support (temporary folders, environment guards). THREADS marks
# the tests of code that runs work on several threads: they carry the label
# "threads", which the ThreadSanitizer build runs.
function(corv_test name)
  cmake_parse_arguments(T "THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  corv_warnings(${name})
  # Test code is built for compile speed: its sources share units, and an
  # optimised build compiles them at -O1 (the code under test keeps -O2).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_link_libraries(${name} PRIVATE ${T_LIBS} corv-test-support GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_THREADS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
