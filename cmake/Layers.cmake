# The science library as layers: one static library per layer, each linking only the layers it may
# use. kelmu_layer() also records the layer in build/layers.txt, the table the include check reads,
# so that the edges are written once, here.

set(KELMU_LAYER_TABLE "${CMAKE_BINARY_DIR}/layers.txt")
file(WRITE "${KELMU_LAYER_TABLE}" "# layer [kind=gui] dirs=<folders> uses=<layers it may include directly>\n")
set(KELMU_LAYER_TARGETS "")
set(KELMU_SCIENCE_DIRS "")

# kelmu_layer(<name> DIRS <folder>... [USES <layer>...] [LIBS <library>...])
# A layer whose folders hold no sources yet is an interface target, so the edges above it still hold
# and its first source file turns it into a library without a change here.
function(kelmu_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DIRS;USES;LIBS")
    set(sources "")
    foreach(dir IN LISTS arg_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
        list(FILTER found EXCLUDE REGEX "/ui/|/platform/qt/")
        list(APPEND sources ${found})
    endforeach()
    set(uses "")
    foreach(layer IN LISTS arg_USES)
        list(APPEND uses kelmu_${layer})
    endforeach()
    if(sources)
        add_library(kelmu_${name} STATIC ${sources})
        target_include_directories(kelmu_${name} PUBLIC "${CMAKE_SOURCE_DIR}")
        target_link_libraries(kelmu_${name} PUBLIC ${uses} ${arg_LIBS} PRIVATE OpenMP::OpenMP_CXX)
        kelmu_warnings(kelmu_${name})
    else()
        add_library(kelmu_${name} INTERFACE)
        target_include_directories(kelmu_${name} INTERFACE "${CMAKE_SOURCE_DIR}")
        target_link_libraries(kelmu_${name} INTERFACE ${uses} ${arg_LIBS})
    endif()
    string(JOIN "," dirs ${arg_DIRS})
    string(JOIN "," used ${arg_USES})
    file(APPEND "${KELMU_LAYER_TABLE}" "${name} dirs=${dirs} uses=${used}\n")
    set(KELMU_LAYER_TARGETS ${KELMU_LAYER_TARGETS} kelmu_${name} PARENT_SCOPE)
    set(KELMU_SCIENCE_DIRS ${KELMU_SCIENCE_DIRS} ${arg_DIRS} PARENT_SCOPE)
endfunction()

# The GUI folders as layers of their own, checked like the science layers (all of them are one
# library, kelmu_gui): platform/qt <- plot/ui <- the subsystem ui folders <- app/. A GUI layer may
# include every science layer, Qt, and the GUI layers it uses; no science layer includes a GUI one.
# A subsystem's ui folder is declared here before it holds sources, with the ui layers it may use.
#
# kelmu_gui_layer(<name> DIRS <folder>... [USES <gui layer>...])
function(kelmu_gui_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DIRS;USES")
    string(JOIN "," dirs ${arg_DIRS})
    string(JOIN "," used ${arg_USES})
    file(APPEND "${KELMU_LAYER_TABLE}" "${name} kind=gui dirs=${dirs} uses=${used}\n")
endfunction()
