# The Windows release (cpack -G ZIP in a Windows build): wallspin.exe and wallmake.exe, statically
# linked and stripped, with the README, the sysop's guide and the page on running the rotator
# from Task Scheduler and a board's nightly event, all at the top of one folder.
install(TARGETS wallspin wallmake RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/GUIDE.md
              ${PROJECT_SOURCE_DIR}/doc/WINDOWS.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME wallspin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
