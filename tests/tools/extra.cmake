# kelmu_record_dump: any waveform file read through the registry, printed in one canonical text form.
# Built with the tests (not installed); the formats tests run it.
add_executable(kelmu_record_dump "${CMAKE_CURRENT_SOURCE_DIR}/tools/record_dump.cpp")
target_link_libraries(kelmu_record_dump PRIVATE kelmu_science)
set_target_properties(kelmu_record_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
kelmu_warnings(kelmu_record_dump)
if(TARGET formats_tests)
    add_dependencies(formats_tests kelmu_record_dump)
    target_compile_definitions(formats_tests PRIVATE KELMU_RECORD_DUMP="$<TARGET_FILE:kelmu_record_dump>")
endif()

# kelmu_zero_copy: a record written again as SEG-2 with every sample zero, the window tests' blank.
add_executable(kelmu_zero_copy "${CMAKE_CURRENT_SOURCE_DIR}/tools/zero_copy.cpp")
target_link_libraries(kelmu_zero_copy PRIVATE kelmu_science)
set_target_properties(kelmu_zero_copy PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
kelmu_warnings(kelmu_zero_copy)

# kelmu_drag_files: a small window that drags files onto another program's window, as a file manager
# would; the window tests drive it with the mouse.
if(KELMU_HAVE_GUI)
    add_executable(kelmu_drag_files "${CMAKE_CURRENT_SOURCE_DIR}/tools/drag_files.cpp")
    target_link_libraries(kelmu_drag_files PRIVATE Qt6::Widgets)
    set_target_properties(kelmu_drag_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
        AUTOMOC OFF)
    kelmu_warnings(kelmu_drag_files)
endif()

# mseed_fixtures: writes the hand-changed miniSEED fixtures of tests/data/mseed/ with libmseed and
# what libmseed reads from them (run by hand; the files are kept in the tree, see tests/data/README).
find_library(KELMU_FIXTURES_LIBMSEED mseed)
if(KELMU_FIXTURES_LIBMSEED)
    add_executable(mseed_fixtures "${CMAKE_CURRENT_SOURCE_DIR}/tools/mseed_fixtures.cpp")
    target_link_libraries(mseed_fixtures PRIVATE ${KELMU_FIXTURES_LIBMSEED})
    set_target_properties(mseed_fixtures PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
    kelmu_warnings(mseed_fixtures)
endif()

# kelmu_cube_records: numbered records of the six-sensor AE cube and their set-up, the window tests'
# experiment folder.
add_executable(kelmu_cube_records "${CMAKE_CURRENT_SOURCE_DIR}/tools/cube_records.cpp")
target_link_libraries(kelmu_cube_records PRIVATE kelmu_science)
target_include_directories(kelmu_cube_records PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
set_target_properties(kelmu_cube_records PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
kelmu_warnings(kelmu_cube_records)
