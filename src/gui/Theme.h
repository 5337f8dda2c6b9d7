#pragma once

#include <QColor>
#include <QPalette>

// The program's own colours over the window's palette: its blue look on a light desktop, and
// light text on dark surfaces where the user has a dark palette.
namespace KavorenTheme {

inline bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// Headings and captions.
inline QColor Heading(const QPalette& palette)
{
    return IsDark(palette) ? QColor(0xdbe6f3) : QColor(0x1d3557);
}

// Secondary texts (versions, notes).
inline QColor Muted(const QPalette& palette)
{
    return IsDark(palette) ? QColor(0xa3afbc) : QColor(0x6b7785);
}

// Marks and icons in the program's blue.
inline QColor Accent(const QPalette& palette)
{
    return IsDark(palette) ? QColor(0x6fa8dc) : QColor(0x2b5d94);
}

// Surfaces that stand out from the window: the start buttons' cards.
inline QColor Card(const QPalette& palette)
{
    return IsDark(palette) ? QColor(0x27303b) : QColor(0xffffff);
}

} // namespace KavorenTheme
