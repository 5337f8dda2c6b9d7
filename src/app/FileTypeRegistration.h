#pragma once

#include <QString>

// Registers a file extension (".kvb") with the desktop so that opening such a file starts the
// program: a MIME type for the extension under $XDG_DATA_HOME/mime/packages/ and an
// application entry under $XDG_DATA_HOME/applications/ whose command is exePath followed by the
// file (params "%1"; empty params start the program alone). iconIndex is kept for the program's
// own entry; the desktop takes the program's icon. True when every file was written.
bool RegisterFileType(const QString& ext, const QString& name, int iconIndex,
                      const QString& params, const QString& exePath);

// Whether the application entry for ext exists, handles its MIME type, and its command starts
// exePath (compared without regard to case, after an optional leading quote).
bool IsFileTypeRegistered(const QString& ext, const QString& exePath);

// The MIME type and the two files used for an extension (exposed for the tests).
QString FileTypeMimeName(const QString& ext);
QString FileTypeMimeFile(const QString& ext);
QString FileTypeDesktopFile(const QString& ext);
