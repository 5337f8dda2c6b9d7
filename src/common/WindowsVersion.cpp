/*
 * Translates operating system codes to and from their stored and display texts through one table,
 * and derives a code or a platform kind from numbers. Codes the table does not hold fall back to
 * wvOther or the text for unknown.
 */
#include "common/WindowsVersion.h"

#include "common/StringIds.h"
#include "common/Strings.h"

#include <array>

namespace {

struct TVersionName
{
    const char* Stored;
    const char* Display; // nullptr: string 1076
};

// The position in the table is the code, so the order must follow TWindowsVersion.
constexpr std::array<TVersionName, 10> kNames{{
    {"wvOther", nullptr},
    {"wv95", "Windows 95"},
    {"wv98", "Windows 98"},
    {"wvME", "Windows ME"},
    {"wvNT", "Windows NT"},
    {"wv2000", "Windows 2000"},
    {"wvXP", "Windows XP"},
    {"wvVista", "Windows Vista"},
    {"wvWin7", "Windows 7"},
    {"wvLinux", "Linux"},
}};

} // namespace

QString WindowsVersionStoredText(uint8_t code)
{
    return QLatin1String(kNames[code < kNames.size() ? code : uint8_t(wvOther)].Stored);
}

uint8_t WindowsVersionFromStoredText(const QString& text)
{
    for (size_t code = 0; code < kNames.size(); ++code) {
        if (text.compare(QLatin1String(kNames[code].Stored), Qt::CaseInsensitive) == 0)
            return uint8_t(code);
    }
    return wvOther;
}

QString WindowsVersionDisplayText(uint8_t code)
{
    const char* display = code < kNames.size() ? kNames[code].Display : nullptr;
    return display ? QLatin1String(display) : GetString(sidUnknown);
}

int PlatformKindOf(uint8_t code)
{
    // The range tests rely on the enum keeping each line's codes together.
    if (code >= wv95 && code <= wvME)
        return 1;
    if (code >= wvNT && code <= wvWin7)
        return 2;
    return 0;
}

uint8_t WindowsVersionCodeOf(bool nt, uint32_t major, uint32_t minor, uint32_t build)
{
    if (!nt) {
        // A build of 0x040A0000 gives 0x0A, that is 10, and so wv98; 0x5A is 90 and gives wvME.
        const uint32_t nineXMinor = (build >> 16) & 0xFF;
        if (nineXMinor < 10)
            return wv95;
        return nineXMinor < 90 ? wv98 : wvME;
    }
    if (major < 5)
        return wvNT;
    if (major == 5)
        return minor == 0 ? wv2000 : wvXP;
    if (major == 6 && minor == 0)
        return wvVista;
    return wvWin7;
}
