#pragma once

#include <QString>
#include <cstdint>

// A four-part version number, printed and parsed as dotted decimal ("3.1.0.12").
class TVersion
{
public:
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Release = 0;
    uint32_t Build = 0;

    TVersion() = default;
    TVersion(uint32_t major, uint32_t minor, uint32_t release, uint32_t build)
        : Major(major), Minor(minor), Release(release), Build(build)
    {
    }
    // Up to four dot-separated parts; a part that does not convert, or is missing, is 0.
    explicit TVersion(const QString& text);

    QString ToString() const;      // "3.1.0.12"
    QString ToShortString() const; // "3.1"
    bool IsAtLeast(const QString& text) const;

    friend bool operator==(const TVersion&, const TVersion&) = default;
};

// Result of a version comparison.
enum : int { vcEqual = 0, vcFirstGreater = 1, vcSecondGreater = 2 };

// Compares part by part (major, minor, release, build). Depth 1 compares major only, depth 2
// major and minor, depth 3 three parts, depth 0 (or anything else) all four.
int CompareVersions(const TVersion& a, const TVersion& b, int depth = 0);
int CompareVersionText(const TVersion& a, const QString& text, int depth = 0);
