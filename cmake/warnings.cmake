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
  target_link_libraries(${name} PRIVATE ${T_LIBS} corv-test-support GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_THREADS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
