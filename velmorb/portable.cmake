# velmorb's portable code, the same in both builds: the config reader, the choice of physics
# source per character, the config checker and the physics table compiled from its text.
add_library(velmorb_core STATIC
  ${CMAKE_SOURCE_DIR}/velmorb/IniDocument.cpp
  ${CMAKE_SOURCE_DIR}/velmorb/ConfigFile.cpp
  ${CMAKE_SOURCE_DIR}/velmorb/PhysicsSource.cpp
  ${CMAKE_SOURCE_DIR}/velmorb/ConfigCheck.cpp)
target_include_directories(velmorb_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velmorb_core PUBLIC framework_input)

set(VELMORB_PHYSICS_TABLE ${CMAKE_BINARY_DIR}/velmorb/physics_table.bin)
add_custom_command(OUTPUT ${VELMORB_PHYSICS_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/velmorb
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/velmorb/compile_physics_table.py
          ${CMAKE_SOURCE_DIR}/velmorb/physics_table.txt ${VELMORB_PHYSICS_TABLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/velmorb/physics_table.txt ${CMAKE_SOURCE_DIR}/velmorb/compile_physics_table.py
  COMMENT "Compiling the velmorb physics table"
  VERBATIM)
add_custom_target(velmorb_physics_table ALL DEPENDS ${VELMORB_PHYSICS_TABLE})

add_executable(velmorb-config ${CMAKE_SOURCE_DIR}/velmorb/config_check/Main.cpp ${CMAKE_SOURCE_DIR}/tools/ToolMemory.cpp)
target_link_libraries(velmorb-config PRIVATE velmorb_core)
target_compile_definitions(velmorb-config PRIVATE VELMORB_VERSION="${velmorb_VERSION}")
