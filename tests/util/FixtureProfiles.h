#pragma once

#include <QString>

// The real profile fixture (tests/data/profiles/tb-real) as the default profile of
// home/.thunderbird, with its paths moved to home, and a second profile as Thunderbird leaves it
// after its first start (Local Folders only).
void InstallProfiles(const QString& home);
// profiles.ini with the second profile under secondName.
void WriteProfilesIni(const QString& home, const QString& secondName);
