#pragma once

#include <QString>
#include <cstdint>

// Facts about the running system and program files that differ per platform.

// The Windows version code of this system (see common/WindowsVersion.h): wvLinux on Linux.
uint8_t ThisSystemWindowsVersionCode();
// The program file of this process, symlinks resolved.
QString OwnProgramFile();
// The version a foreign program file declares, as text ("115.3.1"), or "" when it declares
// none. On Linux: "Version" in the "[App]" section of the application.ini beside the program
// file, after following symlinks (as Mozilla programs ship it).
QString ProgramFileVersionText(const QString& path);
