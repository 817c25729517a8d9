# libmseed writes the Steim-2 series of the miniSEED tests (an outside writer for our reader).
find_library(KELMU_LIBMSEED mseed)
if(KELMU_LIBMSEED AND TARGET formats_tests)
    target_link_libraries(formats_tests PRIVATE ${KELMU_LIBMSEED})
    target_compile_definitions(formats_tests PRIVATE KELMU_HAVE_LIBMSEED=1)
endif()
