#pragma once

#include <QString>

// The name of the program's launcher and icon on the desktop (the AppStream component id).
QString DesktopAppId();

// Registers a file extension (".kvb", ".kvp") with the desktop for the user, with the same data
// files that an installation puts in place: the extension's MIME type (with its comment and
// icon) under $XDG_DATA_HOME/mime/packages/, the program's icon in the user's hicolor theme and
// the program's launcher under $XDG_DATA_HOME/applications/, shown in the menus, whose command is
// exePath followed by the file (params "%1"; empty params start the program alone). The launcher
// lists every type registered so far for the same program. name and iconIndex are the Windows
// registration's; the texts and the icon come from the shared data files. False for an
// extension without such files, or when a file could not be written.
bool RegisterFileType(const QString& ext, const QString& name, int iconIndex,
                      const QString& params, const QString& exePath);

// Whether the application entry for ext exists, handles its MIME type, and its command starts
// exePath (compared without regard to case, after an optional leading quote).
bool IsFileTypeRegistered(const QString& ext, const QString& exePath);

// The MIME type and the files used for an extension (exposed for the tests); the launcher and
// the icon are the same for every extension.
QString FileTypeMimeName(const QString& ext);
QString FileTypeMimeFile(const QString& ext);
QString FileTypeDesktopFile(const QString& ext);
QString FileTypeIconFile();
