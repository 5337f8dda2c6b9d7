#pragma once

#include <QString>
#include <cstdint>

// The operating system codes written into backups ("WindowsVersion"), with their stored and
// display texts. Code 9 stands for Linux, which this program runs on today.
enum TWindowsVersion : uint8_t {
    wvOther = 0, // not recognised
    wv95 = 1,
    wv98 = 2,
    wvME = 3,
    wvNT = 4,
    wv2000 = 5,
    wvXP = 6,    // also Windows Server 2003
    wvVista = 7,
    wvWin7 = 8,  // Windows 7 or later
    wvLinux = 9,
};

// "wvOther", "wv95" ... "wvWin7", "wvLinux"; a code outside the table gives "wvOther".
QString WindowsVersionStoredText(uint8_t code);
// The code of a stored text, compared without regard to case; anything unknown is wvOther.
uint8_t WindowsVersionFromStoredText(const QString& text);
// "Windows 95" ... "Windows 7", "Linux"; wvOther and codes outside the table show string 1076
// ("Unknown").
QString WindowsVersionDisplayText(uint8_t code);
// 1 for the Windows 9x line (wv95..wvME), 2 for the NT line (wvNT..wvWin7), 0 otherwise.
int PlatformKindOf(uint8_t code);
// The code of a Windows system from its version numbers: for the 9x line (nt false) the minor
// version is bits 16-23 of build (below 10: 95, below 90: 98, else ME); for the NT line major
// below 5 is NT 4, 5.0 is 2000, 5.x XP, 6.0 Vista and anything later Windows 7.
uint8_t WindowsVersionCodeOf(bool nt, uint32_t major, uint32_t minor, uint32_t build);
