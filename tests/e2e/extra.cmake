# The program under a virtual X server: started with a file name, its main window looked at with
# xwininfo, the screen pictured, the program ended by its pid.
if(TARGET kelmu)
    add_test(NAME e2e.main_window
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/main_window.sh" "$<TARGET_FILE:kelmu>" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.main_window PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()
if(TARGET kelmu)
    add_test(NAME e2e.shell_open
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/shell_open.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.shell_open PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()
if(TARGET kelmu)
    add_test(NAME e2e.plot_view
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/plot_view.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.plot_view PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()
if(TARGET kelmu)
    add_test(NAME e2e.wave_frame
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/wave_frame.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.wave_frame PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()
if(TARGET kelmu)
    add_test(NAME e2e.wave_view
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/wave_view.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.wave_view PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()
if(TARGET kelmu)
    add_test(NAME e2e.xyz_dialog
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/xyz_dialog.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.xyz_dialog PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
    add_test(NAME e2e.wave_commands
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/wave_commands.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.wave_commands PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()
if(TARGET kelmu)
    add_test(NAME e2e.record_navigation
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/record_navigation.sh" "$<TARGET_FILE:kelmu>"
            "${CMAKE_CURRENT_LIST_DIR}/../data" "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(e2e.record_navigation PROPERTIES TIMEOUT 120 ENVIRONMENT "${KELMU_TEST_ENV}")
endif()

# One window test at a time: parallel `xvfb-run -a` calls can race for the same display number, and
# the mouse-driven tests want a screen of their own.
get_property(kelmu_all_tests DIRECTORY PROPERTY TESTS)
foreach(t IN LISTS kelmu_all_tests)
    if(t MATCHES "^e2e\\.")
        set_tests_properties(${t} PROPERTIES RESOURCE_LOCK kelmu_screen)
    endif()
endforeach()
