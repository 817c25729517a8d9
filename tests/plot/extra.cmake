# Test image plug-ins for plot_tests: the same picture under both plug-in names, and a plug-in file
# without the entry in a folder of its own.
if(TARGET plot_tests)
    set(kelmu_plugin_dir "${CMAKE_CURRENT_BINARY_DIR}/plot_plugins")
    foreach(name IN ITEMS IFJPEG IFGIF)
        add_library(kelmu_test_plugin_${name} MODULE "${CMAKE_CURRENT_SOURCE_DIR}/plot/plugin/test_plugin.cpp")
        set_target_properties(kelmu_test_plugin_${name} PROPERTIES
            PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".SPI"
            LIBRARY_OUTPUT_DIRECTORY "${kelmu_plugin_dir}")
        kelmu_warnings(kelmu_test_plugin_${name})
        add_dependencies(plot_tests kelmu_test_plugin_${name})
    endforeach()
    add_library(kelmu_test_plugin_no_entry MODULE "${CMAKE_CURRENT_SOURCE_DIR}/plot/plugin/test_plugin.cpp")
    target_compile_definitions(kelmu_test_plugin_no_entry PRIVATE KELMU_TEST_PLUGIN_NO_ENTRY)
    set_target_properties(kelmu_test_plugin_no_entry PROPERTIES
        PREFIX "" OUTPUT_NAME "IFJPEG" SUFFIX ".SPI"
        LIBRARY_OUTPUT_DIRECTORY "${kelmu_plugin_dir}/no_entry")
    kelmu_warnings(kelmu_test_plugin_no_entry)
    add_dependencies(plot_tests kelmu_test_plugin_no_entry)
    target_compile_definitions(plot_tests PRIVATE KELMU_TEST_PLUGIN_DIR="${kelmu_plugin_dir}/")
endif()
