#pragma once

#include <QApplication>
#include <QFont>

// The application's font at scale times its size while it lives, as a desktop with a large
// system font gives it.
class ScaledFont
{
public:
    explicit ScaledFont(double scale) : m_usual(QApplication::font())
    {
        QFont font = m_usual;
        font.setPointSizeF(m_usual.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    ~ScaledFont() { QApplication::setFont(m_usual); }
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    const QFont m_usual;
};
