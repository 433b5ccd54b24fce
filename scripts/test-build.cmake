# Initial cache of the test command's builds (cmake -C scripts/test-build.cmake): an
# optimised build with line tables only. A failed test's backtrace still names functions,
# files and lines, and the builds take about a quarter less time than with full debug
# information. Forced, so that a build folder configured before follows it too.
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
