# The mods of this source tree: every top-level folder <name>/ that holds <name>.def, so that
# a new mod is its own folder and nothing else. MODS lists them by name; <name>_VERSION is the
# one line of <name>/VERSION, which mod.ini, the DLL's version resource, the tools' --version
# and the release archives take.
file(GLOB mod_defs RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*/*.def)
set(MODS)
foreach(def ${mod_defs})
  get_filename_component(folder ${def} DIRECTORY)
  get_filename_component(stem ${def} NAME_WE)
  if(folder STREQUAL stem)
    list(APPEND MODS ${folder})
  endif()
endforeach()
foreach(mod ${MODS})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${mod}/VERSION)
    message(FATAL_ERROR "${mod}/ holds ${mod}.def but no VERSION file")
  endif()
  file(STRINGS ${CMAKE_SOURCE_DIR}/${mod}/VERSION ${mod}_VERSION LIMIT_COUNT 1)
  if(NOT ${mod}_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${mod}/VERSION must hold one version such as 1.2.3, not '${${mod}_VERSION}'")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${mod}/VERSION)
endforeach()
