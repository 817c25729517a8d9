# After the desktop files are in place: the desktop's caches of file types and of the programs that
# open them, rebuilt under the installation's share folder when the tools are there. A staged
# installation (DESTDIR) leaves that to the package's own scripts.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${KELMU_DATADIR}")
find_program(KELMU_UPDATE_MIME update-mime-database)
find_program(KELMU_UPDATE_DESKTOP update-desktop-database)
if(KELMU_UPDATE_MIME)
    execute_process(COMMAND "${KELMU_UPDATE_MIME}" "${share}/mime")
endif()
if(KELMU_UPDATE_DESKTOP)
    execute_process(COMMAND "${KELMU_UPDATE_DESKTOP}" "${share}/applications")
endif()
