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
#   VexmoorStart.exe            what the Start menu starts: either program in
#                               a folder of the user's own Documents
#                               (src/app/launcher_win32.cpp)
#   vexmoor-record.exe          the recorder without a window, a console
#   simulated\vexmoor-record.exe program; beside the simulator, the same
#   README.md, simulator.md     what the program does; what the simulator
#                               models and how it can be told to misbehave
#   LICENSE.txt                 the licence (MIT)
#
# `cpack -G NSIS` makes Vexmoor-<version>-win64.exe (makensis, Debian's
# `nsis`): it installs for all users under Program Files, adds the
# Start-menu entries "Vexmoor" and "Vexmoor (simulated instrument)" and an
# uninstaller, and registers it in the system's list of programs; /S
# installs and uninstalls without a question, /D=folder picks the folder.
# Neither it nor the uninstaller touches a running copy of the program.
# `cpack -G ZIP` makes Vexmoor-<version>-win64.zip with the same files, for
# those who may not install software. scripts/windows-check builds both,
# installs, starts and uninstalls the installer under wine.
#
# Why for all users: the instrument's driver needs an administrator anyway;
# a lab PC is shared by several accounts that then share one copy; and only
# administrators can write to Program Files, so no one else can put another
# Ftd2xx.dll beside the program, where Windows looks first. The logs stay
# each user's own all the same: the shortcuts start the launcher, which
# asks the system for the Documents folder of whoever starts it.

install(TARGETS app_win32 launcher_win32 RUNTIME DESTINATION .)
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

# The texts below reach makensis as written.
set(CPACK_VERBATIM_VARIABLES ON)

# A 64-bit installer for a 64-bit program: it sees the 64-bit Program Files
# and registry, and runs where no 32-bit Windows subsystem is installed.
# Then what both the installer and the uninstaller check first: no copy of
# the program may run while its files are replaced or removed. Windows lets
# no one open a running program's file for writing, and deleting it fails:
# an uninstaller would leave it and its folder behind, an installer a mix
# of old and new files. So either asks the user to end the program (with
# Exit, so that a recording gets its end marker) and may try again; a
# silent run changes nothing and ends with exit code 2. Neither ends the
# program itself: that would cut a recording short behind its user's back.
set(CPACK_NSIS_DEFINES [[
Target amd64-unicode
!include LogicLib.nsh

!macro VEXMOOR_IF_IN_USE FILE RESULT
  ${If} ${FileExists} '${FILE}'
    ClearErrors
    FileOpen $R9 '${FILE}' a
    ${If} ${Errors}
      StrCpy ${RESULT} '${FILE}'
    ${Else}
      FileClose $R9
    ${EndIf}
  ${EndIf}
!macroend

!macro VEXMOOR_REFUSE_WHILE_RUNNING FOLDER
  ${Do}
    StrCpy $R8 ''
    !insertmacro VEXMOOR_IF_IN_USE '${FOLDER}\Vexmoor.exe' $R8
    !insertmacro VEXMOOR_IF_IN_USE '${FOLDER}\simulated\Vexmoor.exe' $R8
    !insertmacro VEXMOOR_IF_IN_USE '${FOLDER}\vexmoor-record.exe' $R8
    !insertmacro VEXMOOR_IF_IN_USE '${FOLDER}\simulated\vexmoor-record.exe' $R8
    ${If} $R8 == ''
      ${Break}
    ${EndIf}
    DetailPrint 'Vexmoor is running: $R8'
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Vexmoor is running:$\n$R8$\n$\nEnd it with Exit, or the recorder with Ctrl+C (a recording then gets its end marker), then choose Retry. Cancel leaves everything as it is." /SD IDCANCEL IDCANCEL`
      SetErrorLevel 2
      Abort 'Vexmoor is running; nothing was changed.'
    ${EndIf}
  ${Loop}
!macroend
]])
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Vexmoor)
set(CPACK_NSIS_DISPLAY_NAME Vexmoor)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/src/res/Vexmoor.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/src/res/Vexmoor.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Vexmoor.exe)
set(CPACK_NSIS_MODIFY_PATH OFF)
# No licence page: the MIT licence asks no one to agree to anything; it is
# installed beside the program.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)

# An earlier installation (its folder kept under Software\Vexmoor\Vexmoor)
# is removed first, by its own uninstaller, once no copy of it runs. CPack's
# own way of doing this runs before anything here could check, and reports
# a refusal in a box that stops even a silent installation.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL OFF)
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS [[
  ReadRegStr $R0 HKLM 'Software\Vexmoor\Vexmoor' ''
  ${If} $R0 != ''
  ${AndIf} ${FileExists} '$R0\Uninstall.exe'
    !insertmacro VEXMOOR_REFUSE_WHILE_RUNNING $R0
    DetailPrint 'Removing the earlier installation in $R0'
    ClearErrors
    ExecWait '"$R0\Uninstall.exe" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
      MessageBox MB_OK|MB_ICONSTOP 'The earlier installation in $R0 could not be removed.' /SD IDOK
      SetErrorLevel 2
      Abort 'The earlier installation could not be removed.'
    ${EndIf}
    ; Run in place, the old uninstaller could not remove itself.
    Delete '$R0\Uninstall.exe'
    RMDir '$R0'
  ${EndIf}
]])

# The Start menu: both entries start the launcher, which starts its program
# in a folder of the user's own Documents, made when missing:
# Documents\Vexmoor for the instrument, Documents\Vexmoor\Simulated for the
# simulated one, so that the two logs never mix. (The program writes its
# log into its working directory, and Program Files is not writable.) The
# launcher's folder is the shortcuts' "Start in"; the launcher does not
# use it.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  SetOutPath '$INSTDIR'
  CreateShortCut '$SMPROGRAMS\$STARTMENU_FOLDER\Vexmoor.lnk' '$INSTDIR\VexmoorStart.exe' 'Vexmoor.exe Vexmoor' '$INSTDIR\Vexmoor.exe' 0
  CreateShortCut '$SMPROGRAMS\$STARTMENU_FOLDER\Vexmoor (simulated instrument).lnk' '$INSTDIR\VexmoorStart.exe' 'simulated\Vexmoor.exe Vexmoor\Simulated' '$INSTDIR\simulated\Vexmoor.exe' 0
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\$MUI_TEMP\Vexmoor.lnk'
  Delete '$SMPROGRAMS\$MUI_TEMP\Vexmoor (simulated instrument).lnk'
]])
# First, nothing while the program runs. Then: the installer keeps its
# folder under Software\Vexmoor\Vexmoor; the uninstaller removes that key
# only after these commands, and would leave an empty Software\Vexmoor
# behind. The logs in the users' Documents stay: they are the users' data.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [[
  !insertmacro VEXMOOR_REFUSE_WHILE_RUNNING $INSTDIR
  DeleteRegKey SHCTX 'Software\Vexmoor\Vexmoor'
  DeleteRegKey /ifempty SHCTX 'Software\Vexmoor'
]])

include(CPack)
