/*
 * Draws a card-like button with a picture, a caption and a wrapped sub-caption, and works out the
 * room it needs. The setters store a value and ask for a repaint; the enter and leave events do
 * the same with m_over, and paintEvent reads all of that state afresh. sizeHint and paintEvent
 * share the margins and CaptionFont, so a change to the layout in one must be made in the other.
 */
#include "gui/StartButton.h"

#include "gui/Theme.h"

#include <QEnterEvent>
#include <QPainter>
#include <algorithm>
#include <QStyleOptionFocusRect>

TKVBStartButton::TKVBStartButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void TKVBStartButton::SetCaption(const QString& caption)
{
    setText(caption);
    setAccessibleName(caption);
    update();
}

void TKVBStartButton::SetSubCaption(const QString& subCaption)
{
    m_subCaption = subCaption;
    setAccessibleDescription(subCaption);
    update();
}

void TKVBStartButton::SetNormalPicture(const QString& path)
{
    m_normalPath = path;
    m_normal = QPixmap(path);
    update();
}

// A file that cannot be loaded leaves a null pixmap, and paintEvent then keeps to the normal
// picture.
void TKVBStartButton::SetOverPicture(const QString& path)
{
    m_overPath = path;
    m_over_ = QPixmap(path);
    update();
}

namespace {

// Picture, its margins and the text's right margin, in pixels.
constexpr int kPicture = 64;
// 14 + 64 + 14 = 92: the picture with an equal margin on both sides.
constexpr int kTextLeft = 14 + kPicture + 14;
constexpr int kTextRight = 10;
constexpr int kTextTop = 12;

} // namespace

// Scales with the widget's font: 10 points give a bold caption of 12.5.
QFont TKVBStartButton::CaptionFont() const
{
    QFont captionFont = font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(font().pointSizeF() * 1.25);
    return captionFont;
}

QSize TKVBStartButton::sizeHint() const
{
    // The caption whole on one line, the sub-caption wrapped below it: at the usual font the
    // card of the main page; larger fonts make it grow rather than cut the texts.
    const QFontMetrics captionMetrics(CaptionFont());
    const QFontMetrics metrics(font());
    // The last value is 280 - 92 - 10 = 178, which keeps the card at least 280 pixels wide.
    const int textWidth = std::max({captionMetrics.horizontalAdvance(text()) + 2,
                                    metrics.averageCharWidth() * 24, 280 - kTextLeft - kTextRight});
    // The huge height sets no limit, so the result is what the wrapped text needs at this width.
    const int subHeight =
        metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_subCaption)
            .height();
    const int textHeight = captionMetrics.height() + 2 + 4 + subHeight;
    // The picture needs 64 + 24 = 88 pixels, so 120 holds until the texts take more than 96.
    return {kTextLeft + textWidth + kTextRight,
            std::max(120, std::max(kPicture + 2 * kTextTop, textHeight + 2 * kTextTop))};
}

void TKVBStartButton::enterEvent(QEnterEvent* event)
{
    m_over = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TKVBStartButton::leaveEvent(QEvent* event)
{
    m_over = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TKVBStartButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Keyboard focus lights the card up just as the mouse does, but never on a disabled button.
    const bool hot = enabled && (m_over || hasFocus());
    // Half a pixel inwards puts the one-pixel outline on pixel centres, where antialiasing does
    // not blur it, and keeps it inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette& pal = palette();
    const bool dark = KavorenTheme::IsDark(pal);
    p.setPen(hot ? QColor(0x6c9bd2) : (dark ? QColor(0x46505c) : QColor(0xc8d2de)));
    const QColor card = KavorenTheme::Card(pal);
    p.setBrush(isDown() ? (dark ? card.lighter(130) : QColor(0xdde8f5))
                        : (hot ? (dark ? card.lighter(115) : QColor(0xeef4fb)) : card));
    p.drawRoundedRect(frame, 6, 6);

    // m_over is the mouse state, m_over_ the picture for it. Focus alone does not change the
    // picture.
    const QPixmap& picture = (m_over && !m_over_.isNull()) ? m_over_ : m_normal;
    const QRect picRect(14, (height() - kPicture) / 2, kPicture, kPicture);
    if (!picture.isNull()) {
        if (!enabled)
            p.setOpacity(0.35);
        p.drawPixmap(picRect, picture);
        // Back to full opacity, or the texts would be faded as well.
        p.setOpacity(1.0);
    }

    const QRect textRect(kTextLeft, kTextTop, width() - kTextLeft - kTextRight,
                         height() - 2 * kTextTop);
    const QFont captionFont = CaptionFont();
    p.setFont(captionFont);
    p.setPen(enabled ? KavorenTheme::Heading(pal) : QColor(0x9aa5b1));
    const QFontMetrics fm(captionFont);
    // A button narrower than its sizeHint gets its caption cut with an ellipsis.
    const QRect captionRect(textRect.left(), textRect.top(), textRect.width(), fm.height() + 2);
    p.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(text(), Qt::ElideRight, captionRect.width()));
    p.setFont(font());
    p.setPen(enabled ? (dark ? QColor(0xc0cad4) : QColor(0x4a5560))
                     : (dark ? QColor(0x6b7785) : QColor(0xaab2ba)));
    const QRect subRect(textRect.left(), captionRect.bottom() + 4, textRect.width(),
                        textRect.bottom() - captionRect.bottom() - 4);
    p.drawText(subRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_subCaption);
}
