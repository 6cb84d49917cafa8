# The framework's portable pieces for the readers of outside files, built in both builds: the
# memory reserve and the test of what a path names.
add_library(framework_input STATIC
  ${CMAKE_SOURCE_DIR}/framework/MemoryReserve.cpp
  ${CMAKE_SOURCE_DIR}/framework/PathKind.cpp)
target_include_directories(framework_input PUBLIC ${CMAKE_SOURCE_DIR})
