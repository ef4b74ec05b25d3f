# The static archives of the outside libraries, for programs linked statically (see
# ostrel_link_external). OSTREL_STATIC_DUMP is turned off when one is missing.
set(OSTREL_STATIC_ARCHIVES icui18n icuuc icudata crypto png16 z capstone yara jansson magic lzma
  bz2)
foreach(lib IN LISTS OSTREL_STATIC_ARCHIVES)
  find_library(OSTREL_STATIC_${lib} NAMES lib${lib}.a)
  if(NOT OSTREL_STATIC_${lib} AND OSTREL_STATIC_DUMP)
    message(STATUS "lib${lib}.a not found: ostrel-dump is linked with shared libraries")
    set(OSTREL_STATIC_DUMP OFF CACHE BOOL "" FORCE)
  endif()
endforeach()
set(OSTREL_ICU_STATIC ${OSTREL_STATIC_icui18n} ${OSTREL_STATIC_icuuc} ${OSTREL_STATIC_icudata}
  ${CMAKE_DL_LIBS})
set(OSTREL_CRYPTO_STATIC ${OSTREL_STATIC_crypto} ${CMAKE_DL_LIBS})
set(OSTREL_PNG_STATIC ${OSTREL_STATIC_png16} ${OSTREL_STATIC_z} m)
set(OSTREL_YARA_STATIC ${OSTREL_STATIC_yara} ${OSTREL_STATIC_jansson} ${OSTREL_STATIC_magic}
  ${OSTREL_STATIC_lzma} ${OSTREL_STATIC_bz2} ${OSTREL_STATIC_z} ${OSTREL_STATIC_crypto} m)

# Programs started once per file (ostrel-dump) link every outside library statically
# when their target sets OSTREL_STATIC_LINK: no shared objects to load and no symbols
# to relocate before main. Every other target links the shared libraries.
# ostrel_link_external(LAYER SHARED STATIC...) links SHARED, or the STATIC archives
# for such a program.
function(ostrel_link_external layer shared)
  set(static ${ARGN})
  target_link_libraries(${layer} PUBLIC
    "$<IF:$<BOOL:$<TARGET_PROPERTY:OSTREL_STATIC_LINK>>,${static},${shared}>")
endfunction()

