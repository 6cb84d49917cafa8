# What every Windows binary of a mod build gets: a resource compiler, no runtime DLL, full
# debug information with paths that name the checkout /src, and SOURCE_DATE_EPOCH_FILE, the
# time the shipped files carry.
enable_language(RC)
# GCC 12's -Wrestrict misfires inside libstdc++'s string concatenation.
add_compile_options(-Wno-restrict)
# No runtime DLL may be needed beside a mod or a test program.
add_link_options(-static)
# Full debug information, split off into the symbols folder when a binary is shipped. Paths
# in it and in __FILE__ name the checkout /src, so that every clone builds the same bytes
# (in a debugger: set substitute-path /src <checkout>).
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-g>
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/src>
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=/src/build>)
# Shipped files carry the last commit's time, unless SOURCE_DATE_EPOCH says otherwise.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(WARNING "No commit time (not a git checkout?): shipped files are stamped 1980-01-01")
  set(epoch 315532800)
endif()
set(SOURCE_DATE_EPOCH_FILE ${CMAKE_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${SOURCE_DATE_EPOCH_FILE} CONTENT "${epoch}\n")
