# add_mod(<name> BASE <hex> NAME <text> AUTHOR <text> DESCRIPTION <text>
#         SOURCES ... [FILES <relative path in dist folder>=<source> ...])
# Builds <name>.dll with exactly the exports of <name>/<name>.def, at a preferred base of its
# own, and lays out dist/<name>/ with the DLL, mod.ini and the listed files.
function(add_mod target)
  cmake_parse_arguments(M "" "BASE;NAME;AUTHOR;DESCRIPTION" "SOURCES;FILES" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.def)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${target} PRIVATE -Wl,--image-base,${M_BASE})

  set(MOD_NAME ${M_NAME})
  set(MOD_AUTHOR ${M_AUTHOR})
  set(MOD_DESCRIPTION ${M_DESCRIPTION})
  set(MOD_DLL ${target}.dll)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/mod.ini.in ${CMAKE_CURRENT_BINARY_DIR}/mod.ini @ONLY)

  set(out ${DIST_DIR}/${target})
  set(copies
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${out}/
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/mod.ini ${out}/mod.ini)
  foreach(pair ${M_FILES})
    string(REPLACE "=" ";" fields ${pair})
    list(GET fields 0 dest)
    list(GET fields 1 src)
    get_filename_component(destdir ${out}/${dest} DIRECTORY)
    list(APPEND copies
      COMMAND ${CMAKE_COMMAND} -E make_directory ${destdir}
      COMMAND ${CMAKE_COMMAND} -E copy ${src} ${out}/${dest})
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD ${copies} VERBATIM)
endfunction()
