# Compiler flags, sanitizers, faster linking and compiler caching.

function(kelmu_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(KELMU_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(KELMU_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # Keep the instrumented tests reasonably quick.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        add_compile_options(-O1)
    endif()
endif()

find_program(KELMU_MOLD mold)
if(KELMU_MOLD)
    add_link_options(-fuse-ld=mold)
else()
    find_program(KELMU_LLD ld.lld)
    if(KELMU_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

find_program(KELMU_CCACHE ccache)
if(KELMU_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${KELMU_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${KELMU_CCACHE}")
endif()
