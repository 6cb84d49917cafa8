# Command-line tools, built in both builds.
add_library(lvltool_lib STATIC ${CMAKE_SOURCE_DIR}/tools/lvltool/LvlTool.cpp)
target_include_directories(lvltool_lib PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(lvltool_lib PUBLIC velmhaven_landtable)
add_executable(lvltool ${CMAKE_SOURCE_DIR}/tools/lvltool/main.cpp ${CMAKE_SOURCE_DIR}/tools/ToolMemory.cpp)
target_link_libraries(lvltool PRIVATE lvltool_lib)
target_compile_definitions(lvltool PRIVATE VELMHAVEN_VERSION="${velmhaven_VERSION}")
