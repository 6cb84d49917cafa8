# add_mod(<name> BASE <hex> NAME <text> AUTHOR <text> DESCRIPTION <text> SOURCES ...
#         [FILES <relative path in the mod folder>=<source> ...]
#         [TOOL <executable target> TOOL_DESCRIPTION <text>])
# Builds <name>.dll with exactly the exports of <name>/<name>.def, at a preferred base of its
# own, with a version resource from <name>/VERSION. Its folder as a player installs it (the
# stripped DLL, mod.ini, README.md, MODDING.md, CHANGELOG.md, LICENSE, the listed files and the stripped
# tool) is laid out in build/.../stage/<name>/ and copied to dist/<name>/; the debug
# information goes to build/.../symbols/<name>/.
set(STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
# What `make run` builds: every mod's folder (the top CMakeLists adds the simulated host).
add_custom_target(mods_and_host)
set(SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols)
set(RELEASE_TOOLS ${CMAKE_SOURCE_DIR}/tools/release)

# A mod whose folder is gone leaves no stage or symbols folder behind, to be archived or run.
foreach(dir ${STAGE_DIR} ${SYMBOLS_DIR})
  file(GLOB laid_out RELATIVE ${dir} LIST_DIRECTORIES true ${dir}/*)
  foreach(mod ${laid_out})
    if(NOT mod IN_LIST MODS)
      file(REMOVE_RECURSE ${dir}/${mod})
    endif()
  endforeach()
endforeach()

# The Windows version resource of a DLL or program, from the mod's version.
function(add_version_resource target file type product description author version)
  string(REPLACE "." "," VERSION_COMMAS "${version}")
  set(VERSION ${version})
  set(FILE_NAME ${file})
  set(FILE_TYPE ${type})
  # Texts inside resource-script strings: a backslash and a double quote are escaped.
  foreach(text product description author)
    string(REPLACE "\\" "\\\\" escaped "${${text}}")
    string(REPLACE "\"" "\"\"" escaped "${escaped}")
    string(TOUPPER ${text} name)
    set(${name} "${escaped}")
  endforeach()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# A stripped copy of a built DLL or program (its path is left in `shipped`) and its debug
# information, linked to it by GNU debuglink, in the mod's symbols folder.
function(ship_binary target file mod)
  set(out ${CMAKE_BINARY_DIR}/shipped/${mod}/${file})
  set(debug ${SYMBOLS_DIR}/${mod}/${file}.debug)
  add_custom_command(OUTPUT ${out} ${debug}
    COMMAND Python3::Interpreter ${RELEASE_TOOLS}/ship_binary.py --objcopy ${CMAKE_OBJCOPY}
            --epoch-file ${SOURCE_DATE_EPOCH_FILE} $<TARGET_FILE:${target}> ${out} ${debug}
    DEPENDS ${target} ${SOURCE_DATE_EPOCH_FILE} ${RELEASE_TOOLS}/ship_binary.py ${RELEASE_TOOLS}/pe.py
    COMMENT "Stripping ${file}" VERBATIM)
  set(shipped ${out} PARENT_SCOPE)
endfunction()

function(add_mod target)
  cmake_parse_arguments(M "" "BASE;NAME;AUTHOR;DESCRIPTION;TOOL;TOOL_DESCRIPTION" "SOURCES;FILES" ${ARGN})
  set(version ${${target}_VERSION})
  add_library(${target} SHARED ${M_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.def)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${target} PRIVATE -Wl,--image-base,${M_BASE})
  add_version_resource(${target} ${target}.dll VFT_DLL "${M_NAME}" "${M_DESCRIPTION}" "${M_AUTHOR}" ${version})

  set(MOD_NAME ${M_NAME})
  set(MOD_AUTHOR ${M_AUTHOR})
  set(MOD_VERSION ${version})
  set(MOD_DESCRIPTION ${M_DESCRIPTION})
  set(MOD_DLL ${target}.dll)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/mod.ini.in ${CMAKE_CURRENT_BINARY_DIR}/mod.ini @ONLY)

  ship_binary(${target} ${target}.dll ${target})
  set(files ${target}.dll=${shipped} mod.ini=${CMAKE_CURRENT_BINARY_DIR}/mod.ini)
  foreach(doc README.md MODDING.md CHANGELOG.md LICENSE)
    list(APPEND files ${doc}=${CMAKE_CURRENT_SOURCE_DIR}/${doc})
  endforeach()
  list(APPEND files ${M_FILES})
  if(M_TOOL)
    add_version_resource(${M_TOOL} ${M_TOOL}.exe VFT_APP "${M_NAME}" "${M_TOOL_DESCRIPTION}" "${M_AUTHOR}" ${version})
    ship_binary(${M_TOOL} ${M_TOOL}.exe ${target})
    list(APPEND files ${M_TOOL}.exe=${shipped})
  endif()

  set(sources)
  foreach(pair ${files})
    string(REGEX REPLACE "^[^=]*=" "" src ${pair})
    list(APPEND sources ${src})
  endforeach()
  # Runs in every build: it is quick, and it must see a file a modder changed in dist/.
  add_custom_target(${target}_dist ALL
    COMMAND Python3::Interpreter ${RELEASE_TOOLS}/lay_out_dist.py ${STAGE_DIR}/${target} ${DIST_DIR} ${target} ${files}
    DEPENDS ${sources} ${RELEASE_TOOLS}/lay_out_dist.py
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
  add_dependencies(mods_and_host ${target}_dist)
endfunction()
