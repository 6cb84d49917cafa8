# What a build of mods needs, in this tree and in the modder's kit: the mods it finds
# (cmake/Mods.cmake), the language and warnings, where programs and dist/ go, and in the
# Windows build the settings of cmake/WindowsBuild.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/Mods.cmake)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(DIST_DIR ${CMAKE_SOURCE_DIR}/dist)

# Floats follow IEEE single/double rules exactly: no x87 extended precision.
add_compile_options(-msse2 -mfpmath=sse -Wall -Wextra -Wshadow)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsBuild.cmake)
endif()
