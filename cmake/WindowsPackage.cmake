# Installing Vexmoor on Windows, its installer and its portable ZIP (CPack,
# from the Windows build: the `windows` preset).
#
# `cmake --install` (and both packages) put, under the install folder
# (Program Files\Vexmoor for the installer):
#   Vexmoor.exe                 the program, on the driver the system has
#                               (Ftd2xx.dll, from the instrument maker's
#                               driver package)
#   simulated\Vexmoor.exe       a copy of it beside
#   simulated\Ftd2xx.dll        the simulated instrument: Windows looks in
#                               a program's own folder first, so this copy
#                               always gets the simulator and the one above
#                               never does
#   vexmoor-record.exe          the recorder without a window, a console
#   simulated\vexmoor-record.exe program; beside the simulator, the same
#   README.md, simulator.md     what the program does; what the simulator
#                               models and how it can be told to misbehave
#   LICENSE.txt                 the licence (MIT)
#
# `cpack -G NSIS` makes Vexmoor-<version>-win64.exe (makensis, Debian's
# `nsis`): it installs under Program Files, adds the Start-menu entries
# "Vexmoor" and "Vexmoor (simulated instrument)" and an uninstaller, and
# registers it in the system's list of programs; /S installs and uninstalls
# without a question, /D=folder picks the folder. `cpack -G ZIP` makes
# Vexmoor-<version>-win64.zip with the same files, for those who may not
# install software. scripts/windows-check builds both, installs, starts and
# uninstalls the installer under wine.

install(TARGETS app_win32 RUNTIME DESTINATION .)
install(TARGETS app_win32 sim_d2xx RUNTIME DESTINATION simulated)
# The recorder without a window, beside each copy of the program.
install(TARGETS record_main RUNTIME DESTINATION .)
install(TARGETS record_main RUNTIME DESTINATION simulated)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION . RENAME simulator.md)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Vexmoor)
set(CPACK_PACKAGE_VENDOR Vexmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader and logger for the Quorvantex Z5 RevavaZevod USB thermometer")
set(CPACK_PACKAGE_FILE_NAME "Vexmoor-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vexmoor)
# One key whatever the version, so that a newer installer finds (and first
# removes) an older installation.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vexmoor)
set(CPACK_STRIP_FILES ON)

# A 64-bit installer for a 64-bit program: it sees the 64-bit Program Files
# and registry, and runs where no 32-bit Windows subsystem is installed.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Vexmoor)
set(CPACK_NSIS_DISPLAY_NAME Vexmoor)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/src/res/Vexmoor.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/src/res/Vexmoor.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Vexmoor.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# No licence page: the MIT licence asks no one to agree to anything; it is
# installed beside the program.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)

# The Start menu. Each shortcut's "Start in" folder is the documents folder
# (the current output path when the shortcut is made): the program writes
# its log into its working directory, and Program Files is not writable.
# In an installation for all users that is the public documents folder.
# (CPack writes these texts into a CMake string first, hence the doubled
# backslashes and NSIS's single quotes.)
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  SetOutPath '$DOCUMENTS'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Vexmoor.lnk' '$INSTDIR\\Vexmoor.exe'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Vexmoor (simulated instrument).lnk' '$INSTDIR\\simulated\\Vexmoor.exe'
  SetOutPath '$INSTDIR'
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Vexmoor.lnk'
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Vexmoor (simulated instrument).lnk'
]])
# The installer keeps its folder under Software\Vexmoor\Vexmoor; the
# uninstaller removes that key only after these commands, and would leave
# an empty Software\Vexmoor behind.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [[
  DeleteRegKey SHCTX 'Software\\Vexmoor\\Vexmoor'
  DeleteRegKey /ifempty SHCTX 'Software\\Vexmoor'
]])

include(CPack)
