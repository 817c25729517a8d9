# The program under a virtual X server: started with a file name, its main window looked at with
# xwininfo, the screen pictured, the program ended by its pid. One window test at a time: parallel
# `xvfb-run -a` calls can race for the same display number, and the mouse-driven tests want a screen of
# their own.
function(kelmu_window_test name)
    add_test(NAME e2e.${name}
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/${name}.sh" "$<TARGET_FILE:kelmu>" ${ARGN}
            "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}"
        RESOURCE_LOCK kelmu_screen)
endfunction()

if(TARGET kelmu)
    # The desktop files of the installation, checked by the desktop's own tools (no window).
    add_test(NAME e2e.desktop_entry
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/desktop_entry.sh" "${CMAKE_BINARY_DIR}")
    set_tests_properties(e2e.desktop_entry PROPERTIES TIMEOUT 60)
    kelmu_window_test(main_window)
    kelmu_window_test(update_check)
    kelmu_window_test(sonic_dialog "$<TARGET_FILE:kelmu_zero_copy>")
    foreach(name IN ITEMS wave_view wave_commands
                          hatch_ranks
                          unsaved_edits renumber_files acquisition)
        kelmu_window_test(${name} "${CMAKE_CURRENT_LIST_DIR}/../data")
    endforeach()
    foreach(name IN ITEMS record_formats trace_section wave_frame shell_open xyz_dialog record_navigation
                          utility_panel data_sheet trace_panes spectrum_page plot_view)
        kelmu_window_test(${name} "${CMAKE_CURRENT_LIST_DIR}/../data" "$<TARGET_FILE:kelmu_zero_copy>")
    endforeach()
    kelmu_window_test(array_view "$<TARGET_FILE:kelmu_zero_copy>")
    kelmu_window_test(motion_window "$<TARGET_FILE:kelmu_zero_copy>")
    kelmu_window_test(experiment_sheets "$<TARGET_FILE:kelmu_cube_records>")
endif()
