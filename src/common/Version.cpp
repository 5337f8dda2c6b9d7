/*
 * Turns dotted text into four numbers and back, and compares versions part by part from the left.
 * Comparisons with a text parse it first and then go through CompareVersions, so they share its
 * rules.
 */
#include "common/Version.h"

#include <QStringList>
#include <array>

TVersion::TVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    std::array<uint32_t*, 4> fields{&Major, &Minor, &Release, &Build};
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(fields.size()); ++i) {
        bool ok = false;
        // "1esr", a negative number or one beyond 32 bits does not convert and counts as 0; "3.1"
        // leaves the last two fields at 0.
        const uint value = parts[i].trimmed().toUInt(&ok, 10);
        *fields[i] = ok ? value : 0;
    }
}

QString TVersion::ToString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}

QString TVersion::ToShortString() const
{
    return QStringLiteral("%1.%2").arg(Major).arg(Minor);
}

bool TVersion::IsAtLeast(const QString& text) const
{
    return CompareVersions(*this, TVersion(text)) != vcSecondGreater;
}

int CompareVersions(const TVersion& a, const TVersion& b, int depth)
{
    const std::array<uint32_t, 4> left{a.Major, a.Minor, a.Release, a.Build};
    const std::array<uint32_t, 4> right{b.Major, b.Minor, b.Release, b.Build};
    const int parts = (depth >= 1 && depth <= 4) ? depth : 4;
    for (int i = 0; i < parts; ++i) {
        // The first differing part decides, as a number: 3.10 is greater than 3.9.
        if (left[i] > right[i])
            return vcFirstGreater;
        if (left[i] < right[i])
            return vcSecondGreater;
    }
    return vcEqual;
}

int CompareVersionText(const TVersion& a, const QString& text, int depth)
{
    return CompareVersions(a, TVersion(text), depth);
}
