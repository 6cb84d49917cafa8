# The readers of the simulated host's own inputs, PE files and mod.ini: portable, so that
# their tests and fuzz targets build natively as well.
add_library(hostsim_readers STATIC
  ${CMAKE_SOURCE_DIR}/hostsim/loader/PeFile.cpp
  ${CMAKE_SOURCE_DIR}/hostsim/record/ModManifest.cpp)
target_include_directories(hostsim_readers PUBLIC ${CMAKE_SOURCE_DIR})
# Play scripts as text (host/ScriptText.h): portable, so that its test runs under the sanitizers.
add_library(hostsim_script STATIC ${CMAKE_SOURCE_DIR}/hostsim/host/ScriptText.cpp)
target_include_directories(hostsim_script PUBLIC ${CMAKE_SOURCE_DIR})
