#pragma once

#include "common/Version.h"

#include <QString>
#include <QStringList>

// The few system services the target model needs, in one place so that the model reads the
// same way on every platform.
namespace TargetSystem {

// Replaces a leading "%USERPROFILE%", "%SYSTEMDRIVE%" or "%PROGRAMFILES%" (any letter case) by
// the environment variable's value; true when one was replaced.
bool ExpandPlaceholders(QString& path);
// The path names an existing file (not a folder); false for an empty path.
bool FileExists(const QString& path);
bool FolderExists(const QString& path);
// The version a program file reports: "[App] Version" of the application.ini beside the
// program (after following symlinks); 0.0.0.0 when there is none.
TVersion ProgramVersion(const QString& exePath);
// A running process has exePath (after following symlinks) as its program file.
bool IsProgramRunning(const QString& exePath);
// Another process holds the lock of the profile folder (".parentlock", as Thunderbird and
// Firefox take it). A lock file that is merely present proves nothing.
bool IsProfileLocked(const QString& profilePath);

} // namespace TargetSystem
