#pragma once

#include <QString>

// The real profile fixture (tests/data/profiles/tb-real) as the default profile of
// home/.thunderbird, with its paths moved to home and the signature file it names beside it,
// and a second profile as Thunderbird leaves it after its first start (Local Folders only).
void InstallProfiles(const QString& home);
// The fixture tests/data/profiles/<name> copied to home/.thunderbird/<name>/, the absolute
// paths of its prefs.js (recorded below fixtureHome) moved to home.
void InstallFixtureProfile(const QString& home, const QString& name, const QString& fixtureHome);
// profiles.ini with the second profile under secondName, listed as secondPath.
void WriteProfilesIni(const QString& home, const QString& secondName,
                      const QString& secondPath = QStringLiteral("second"));
