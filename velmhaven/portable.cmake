# The land-table reader, writer and sample garden: portable, built in both builds. The mod
# DLL links the reader from here; the tools and tests use all of it.
add_library(velmhaven_landtable STATIC
  ${CMAKE_SOURCE_DIR}/velmhaven/LandTableFile.cpp
  ${CMAKE_SOURCE_DIR}/velmhaven/GardenRule.cpp
  ${CMAKE_SOURCE_DIR}/velmhaven/ObjectWalk.cpp
  ${CMAKE_SOURCE_DIR}/velmhaven/LandTableWriter.cpp
  ${CMAKE_SOURCE_DIR}/velmhaven/SampleGarden.cpp)
target_include_directories(velmhaven_landtable PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velmhaven_landtable PUBLIC framework_input)
