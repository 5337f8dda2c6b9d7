#pragma once

#include <QString>
#include <QStringList>

// Where Thunderbird lives on this platform when the registry does not say: the program on the
// PATH or in the usual install folders, and the data folder that holds profiles.ini.
namespace ThunderbirdLocator {

// The places to look for the program, best first: every "thunderbird" on the PATH, then the
// usual install folders and the Flatpak and Snap launchers.
QStringList ProgramCandidates();

// The first candidate that leads to a real Thunderbird program (an executable with an
// application.ini beside it), following symlinks and the absolute paths named in a wrapper
// script. When none does, the first candidate that is an executable file at all (a Flatpak or
// Snap launcher), as found. Empty when there is nothing.
QString FindProgram(const QStringList& candidates);

// The folders that may hold profiles.ini, in the order they are tried: ~/.thunderbird/, the
// Flatpak and the Snap data folder. Each ends with "/".
QStringList DataFolders();

// profiles.ini of the first data folder that has one; otherwise the one of the first folder
// (which does not exist).
QString ProfilesIniPath();

} // namespace ThunderbirdLocator
