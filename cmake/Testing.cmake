# add_gtest(<name> [HOST] SOURCES ... [LIBS ...]): a GoogleTest program registered with ctest.
# HOST: the program runs in the simulated host (Windows build only; ctest runs it under Wine).
function(add_gtest name)
  cmake_parse_arguments(T "HOST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(T_HOST)
    target_link_libraries(${name} PRIVATE ${T_LIBS} hostsim_testmain)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()
