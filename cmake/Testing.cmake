# add_gtest(<name> [HOST] SOURCES ... [LIBS ...]): a GoogleTest program registered with ctest.
# HOST: the program runs in the simulated host (Windows build only; ctest runs it under Wine).
# ctest runs every program through tools/run-gtest.sh, which passes it only when the program's
# own result file shows all its tests run to their end: an exit status of 0 alone proves
# nothing under Wine. Result files go to <build>/test-results/.
function(add_gtest name)
  cmake_parse_arguments(T "HOST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(T_HOST)
    target_link_libraries(${name} PRIVATE ${T_LIBS} hostsim_testmain)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  endif()
  add_test(NAME ${name}
    COMMAND sh ${CMAKE_SOURCE_DIR}/tools/run-gtest.sh ${CMAKE_BINARY_DIR}/test-results/${name}.xml
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
endfunction()
