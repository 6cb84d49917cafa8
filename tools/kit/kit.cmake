# The modder's kit, laid out in build/.../kit/modkit/ in every build (make release makes its
# archive): the simulated host and the host's data module stripped and stamped like a mod's
# DLL (their debug information stays in build/.../kit-symbols/), and the files of
# tools/release/lay_out_kit.py.
set(KIT_DIR ${CMAKE_BINARY_DIR}/kit/modkit)
set(kit_binaries)
foreach(pair hostsim_main=hostsim.exe Data_DLL_orig=Data_DLL_orig.dll)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 target)
  list(GET pair 1 file)
  set(out ${CMAKE_BINARY_DIR}/kit-shipped/${file})
  add_custom_command(OUTPUT ${out}
    COMMAND Python3::Interpreter ${RELEASE_TOOLS}/ship_binary.py --objcopy ${CMAKE_OBJCOPY}
            --epoch-file ${SOURCE_DATE_EPOCH_FILE} $<TARGET_FILE:${target}> ${out}
            ${CMAKE_BINARY_DIR}/kit-symbols/${file}.debug
    DEPENDS ${target} ${SOURCE_DATE_EPOCH_FILE} ${RELEASE_TOOLS}/ship_binary.py ${RELEASE_TOOLS}/pe.py
    COMMENT "Stripping ${file} for the kit" VERBATIM)
  list(APPEND kit_binaries ${out})
endforeach()
# Runs in every build, like the mods' dist targets: quick, and it sees every changed source.
add_custom_target(modkit ALL
  COMMAND Python3::Interpreter ${RELEASE_TOOLS}/lay_out_kit.py ${CMAKE_SOURCE_DIR} ${KIT_DIR} ${kit_binaries}
  DEPENDS ${kit_binaries} ${RELEASE_TOOLS}/lay_out_kit.py ${RELEASE_TOOLS}/page_views.py
  VERBATIM)
