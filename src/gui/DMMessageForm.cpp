/*
 * Builds and runs a modal message dialog whose controls are placed by pixel arithmetic instead of
 * a Qt layout. CreateDMMessageDialog measures font, buttons and text, places each part below the
 * previous one and fixes the window size, so the order of its steps matters. A click then goes
 * through ButtonClicked to done(), which ends exec() with the result of that button. Escape is
 * routed to the button stored as the cancel button, and closing the frame ends in reject(). Both
 * the help link and the Help button lead to OpenDMMessageHelp and leave the dialog open.
 */
#include "gui/DMMessageForm.h"

#include "common/HelpPage.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Layout in dialog units of the message font: a horizontal unit is a quarter of the average
// letter width, a vertical unit an eighth of the letter height.
struct TDialogUnits
{
    // Average letter width and font height in pixels; the conversions below divide them by 4 and
    // 8.
    int X = 0;
    int Y = 0;
    // Adding half the divisor rounds to the nearest pixel: with X = 7, 50 units give (350 + 2) / 4
    // = 88.
    int H(int units) const { return (units * X + 2) / 4; }
    // With Y = 16, 14 units give (224 + 4) / 8 = 28.
    int V(int units) const { return (units * Y + 4) / 8; }
};

TDialogUnits UnitsOf(const QFontMetrics& fm)
{
    // Both alphabets make 52 letters, hence the divisor below; the integer division drops the
    // fraction of a pixel.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {fm.horizontalAdvance(letters) / 52, fm.height()};
}

// Brings all line ends to a single line feed for measuring and drawing. The pair must be replaced
// first, or each CR LF would become two line breaks.
QString DisplayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Removes every ampersand, so "&Yes" is measured and copied as "Yes".
QString WithoutAccelerators(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// Reports through has whether the kind has an icon at all. When it is false the returned value is
// only a filler and must not be used.
QStyle::StandardPixmap IconOf(TDMMsgDlgType kind, bool* has)
{
    *has = true;
    switch (kind) {
    case TDMMsgDlgType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case TDMMsgDlgType::Error:
        return QStyle::SP_MessageBoxCritical;
    case TDMMsgDlgType::Information:
        return QStyle::SP_MessageBoxInformation;
    case TDMMsgDlgType::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case TDMMsgDlgType::Custom:
        break;
    }
    *has = false;
    return QStyle::SP_MessageBoxInformation;
}

// The sequence of order decides, not the button values: the first entry that is in the set wins,
// and nothing is returned when none is.
std::optional<TDMMsgDlgBtn> FirstIn(TDMMsgDlgButtons buttons,
                                    std::initializer_list<TDMMsgDlgBtn> order)
{
    for (TDMMsgDlgBtn b : order)
        if (buttons.Contains(b))
            return b;
    return std::nullopt;
}

} // namespace

TDMMessageDialogHelpLabel::TDMMessageDialogHelpLabel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("HelpLabel"));
    // Plain text keeps the translated caption from being read as markup.
    setTextFormat(Qt::PlainText);
    setText(GetString(sidShowHelpLink));
    setCursor(Qt::PointingHandCursor);
    // Plain blue is lost on a dark message area: there the program's light blue.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText,
                 KavorenTheme::IsDark(pal) ? KavorenTheme::Accent(pal) : QColor(Qt::blue));
    setPalette(pal);
}

// Acts on release, not on press, and only while the pointer is still over the label, so dragging
// away before letting go cancels the click.
void TDMMessageDialogHelpLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OpenDMMessageHelp(HelpFile, HelpTopic);
}

TDMMessageForm::TDMMessageForm() : QDialog(nullptr)
{
    setObjectName(QStringLiteral("DMMessageForm"));
    setWindowModality(Qt::ApplicationModal);
    // CustomizeWindowHint switches off the default frame buttons, which leaves only the title bar
    // and the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
}

// The box exists only when the caller asked for it; without one the answer is false.
bool TDMMessageForm::IsNoMoreChecked() const
{
    return NoMoreCheckBox && NoMoreCheckBox->isChecked();
}

// Joins title, text and captions with lines of 27 dashes and CR LF ends. The text is the caller's
// original, not the version with converted line ends that the label shows. Captions follow in
// button order, each with three spaces after it, such as "Yes   No   ".
QString TDMMessageForm::ClipboardText() const
{
    const QString divider = QString(27, QLatin1Char('-')) + QLatin1String("\r\n");
    QString captions;
    for (const auto& [button, control] : m_buttons)
        captions += WithoutAccelerators(control->text()) + QLatin1String("   ");
    return divider + windowTitle() + QLatin1String("\r\n") + divider + m_text +
           QLatin1String("\r\n") + divider + captions + QLatin1String("\r\n") + divider;
}

void TDMMessageForm::CopyToClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(ClipboardText());
}

// Returns null for a button that is not in the dialog, so callers must check unless they know the
// set.
QPushButton* TDMMessageForm::Button(TDMMsgDlgBtn button) const
{
    for (const auto& [b, control] : m_buttons)
        if (b == button)
            return control;
    return nullptr;
}

QList<QPushButton*> TDMMessageForm::Buttons() const
{
    QList<QPushButton*> list;
    for (const auto& entry : m_buttons)
        list.append(entry.second);
    return list;
}

// The result is mrCancel even when the dialog has no Cancel button, so a caller must be ready for
// it with any set.
void TDMMessageForm::reject()
{
    // Closing the window by its frame counts as Cancel, as with any dialog.
    done(mrCancel);
}

// Takes Ctrl+C and Escape before QDialog sees them, since QDialog would answer Escape with
// reject(). Other keys, such as Enter for the default button, keep their usual handling.
void TDMMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        QApplication::beep();
        CopyToClipboard();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Without a cancel button Escape does nothing: the user must pick an answer.
        if (m_cancel)
            m_cancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Every button except Help closes the dialog with its own result code.
void TDMMessageForm::ButtonClicked(TDMMsgDlgBtn button)
{
    if (button == TDMMsgDlgBtn::Help) {
        OpenDMMessageHelp(HelpFile, HelpTopic);
        return;
    }
    done(DMButtonResult(button));
}

// With a limit of 500, a screen 1920 wide gives 500 and one 800 wide gives 400; a limit of 0 on
// the 1920 screen gives 960.
int DMMessageTextWidthLimit(int maxTextWidth, int screenWidth)
{
    const int half = screenWidth / 2;
    return maxTextWidth <= 0 ? half : std::min(maxTextWidth, half);
}

void OpenDMMessageHelp(const QString& helpFile, const QString& topic)
{
    ShowHelpPage(helpFile, topic.isEmpty() ? QStringLiteral("index.html") : topic);
}

// The caller owns the form, and the form owns all controls as their Qt parent. While the parts are
// placed, contentWidth and contentHeight grow to cover them; both are counted from inside the left
// and top margins, which are added only for the final size.
std::unique_ptr<TDMMessageForm>
CreateDMMessageDialog(const QString& text, TDMMsgDlgType kind, TDMMsgDlgButtons buttons,
                      const QString& helpTopic, const QString& helpFile, bool noMoreChecked,
                      const QString& key, uint16_t id, bool noMoreActive, int maxTextWidth,
                      std::optional<TDMMsgDlgBtn> defaultButton)
{
    auto form = std::make_unique<TDMMessageForm>();
    TDMMessageForm& f = *form;
    // The font has to be set before the metrics are taken, because every size below comes from
    // them.
    f.setFont(QApplication::font("QMessageBox"));
    f.setLayoutDirection(QGuiApplication::layoutDirection());
    f.setAutoFillBackground(true);
    // White behind the message on a light desktop; a dark palette is followed as it is, since
    // its light text would not show on white.
    QPalette pal = f.palette();
    if (!KavorenTheme::IsDark(pal))
        pal.setColor(QPalette::Window, Qt::white);
    f.setPalette(pal);
    f.m_text = text;
    f.HelpFile = helpFile;
    f.HelpTopic = helpTopic;
    f.Key = key;
    f.Id = id;
    f.setWindowTitle(DMDialogTitle(kind));

    const QFontMetrics fm(f.font());
    const TDialogUnits du = UnitsOf(fm);
    const int hMargin = du.H(8);
    const int vMargin = du.V(8);
    const int hSpacing = du.H(10);
    const int buttonSpacing = du.H(4);

    // Buttons first: their common width may decide the width of the dialog.
    f.m_panel = new QWidget(&f);
    f.m_panel->setObjectName(QStringLiteral("ButtonPanel"));
    f.m_panel->setAutoFillBackground(true);
    // The panel inherits the message background, so it gets the button colour as its own window
    // colour to stand apart.
    QPalette panelPal = f.m_panel->palette();
    panelPal.setColor(QPalette::Window, panelPal.color(QPalette::Button));
    f.m_panel->setPalette(panelPal);

    // Smallest button size; captions and the style can only enlarge it, and the largest value then
    // applies to all buttons.
    int buttonWidth = du.H(50);
    int buttonHeight = du.V(14);
    // Walking the enum by value also fixes the order of m_buttons, and with it the order on screen
    // and in the clipboard text.
    for (int i = 0; i < kDMMsgDlgBtnCount; ++i) {
        const auto b = TDMMsgDlgBtn(i);
        if (!buttons.Contains(b))
            continue;
        auto* control = new QPushButton(DMButtonCaption(b), f.m_panel);
        control->setObjectName(DMButtonName(b));
        // The captured reference stays valid after the return: the form lives on the heap, and
        // moving the unique_ptr does not move it.
        QObject::connect(control, &QPushButton::clicked, &f, [&f, b] { f.ButtonClicked(b); });
        f.m_buttons.append({b, control});
        // A caption needs its text width plus 18 pixels, unless the style asks for more.
        buttonWidth = std::max(
            {buttonWidth, fm.horizontalAdvance(WithoutAccelerators(control->text())) + 8 + 10,
             control->sizeHint().width()});
        buttonHeight = std::max(buttonHeight, control->sizeHint().height());
    }
    const int buttonCount = int(f.m_buttons.size());
    // Three buttons of 88 with gaps of 7 take 3 * 88 + 2 * 7 = 278. Without the test, an empty set
    // would give a negative width.
    const int buttonsWidth =
        buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;

    // Message text, wrapped at the limit and measured as the label will draw it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The available area serves to centre the dialog, while the text limit uses the full screen
    // width. Without a screen a size of 1024 by 768 is assumed.
    const QRect screenRect = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int limit = DMMessageTextWidthLimit(maxTextWidth, screen ? screen->geometry().width()
                                                                   : screenRect.width());
    const QString display = DisplayText(text);
    // Only the width limits the text; the height of 0 is no bound, and the result is as tall as
    // the wrapped lines need.
    const QRect textRect = fm.boundingRect(QRect(0, 0, limit, 0),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, display);

    int textLeft = hMargin;
    int contentWidth = textRect.width();
    int contentHeight = textRect.height();
    bool hasIcon = false;
    const QStyle::StandardPixmap iconKind = IconOf(kind, &hasIcon);
    if (hasIcon) {
        auto* icon = new QLabel(&f);
        icon->setObjectName(QStringLiteral("Image"));
        icon->setPixmap(f.style()->standardIcon(iconKind, nullptr, &f).pixmap(32, 32));
        icon->setGeometry(hMargin, vMargin, 32, 32);
        // The icon moves the text column right: with a margin of 14 and a spacing of 18 the text
        // starts at 14 + 32 + 18 = 64.
        textLeft += 32 + hSpacing;
        contentWidth += 32 + hSpacing;
        contentHeight = std::max(contentHeight, 32);
    }

    f.MessageLabel = new QLabel(&f);
    f.MessageLabel->setObjectName(QStringLiteral("Message"));
    f.MessageLabel->setTextFormat(Qt::PlainText); // file names must never be read as markup
    f.MessageLabel->setWordWrap(true);
    f.MessageLabel->setText(display);
    f.MessageLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // Empty text measures as width 0, so the label is kept at least one pixel wide.
    const int labelWidth = std::max(textRect.width(), 1);
    // The label may wrap differently from the font metrics; taking the larger height keeps the
    // last line from being cut off.
    const int labelHeight =
        std::max(textRect.height(), f.MessageLabel->heightForWidth(labelWidth));
    f.MessageLabel->setGeometry(textLeft, vMargin, labelWidth, labelHeight);
    contentHeight = std::max(contentHeight, labelHeight);

    if (noMoreActive) {
        f.NoMoreCheckBox = new QCheckBox(GetString(sidDontShowAgain), &f);
        f.NoMoreCheckBox->setObjectName(QStringLiteral("NoMoreCheckBox"));
        f.NoMoreCheckBox->setChecked(noMoreChecked);
        const int width = std::max(200, f.NoMoreCheckBox->sizeHint().width());
        // Counted from the label and not from the icon, so beside a short text the box can start
        // before the icon ends. That is why the height below is a maximum.
        const int top = vMargin + labelHeight + vMargin;
        f.NoMoreCheckBox->setGeometry(textLeft, top, width,
                                      f.NoMoreCheckBox->sizeHint().height());
        // textLeft - hMargin is the icon column, which contentWidth has to include.
        contentWidth = std::max(contentWidth, textLeft - hMargin + width);
        contentHeight =
            std::max(contentHeight, top - vMargin + f.NoMoreCheckBox->sizeHint().height());
    }

    if (!helpFile.isEmpty()) {
        f.m_helpLabel = new TDMMessageDialogHelpLabel(&f);
        f.m_helpLabel->HelpFile = helpFile;
        f.m_helpLabel->HelpTopic = helpTopic.isEmpty() ? QStringLiteral("index.html") : helpTopic;
        f.m_helpLabel->adjustSize();
        // Starts below everything placed so far: with a margin of 16 and a content height of 32
        // the link is at 16 + 32 + 32 = 80.
        const int top = vMargin + contentHeight + 2 * vMargin;
        f.m_helpLabel->move(textLeft, top);
        contentWidth = std::max(contentWidth, textLeft - hMargin + f.m_helpLabel->width());
        contentHeight = top - vMargin + f.m_helpLabel->height();
    }

    // The four spacings are shared equally above and below the buttons, which are centred in the
    // panel.
    const int panelHeight = buttonHeight + 4 * buttonSpacing;
    const int clientWidth = std::max(contentWidth, buttonsWidth) + 2 * hMargin;
    const int clientHeight = contentHeight + 2 * vMargin + panelHeight;
    f.m_panel->setGeometry(0, clientHeight - panelHeight, clientWidth, panelHeight);
    // The row is aligned right and ends one margin before the edge.
    int x = clientWidth - hMargin - buttonsWidth;
    for (const auto& [b, control] : f.m_buttons) {
        control->setGeometry(x, (panelHeight - buttonHeight) / 2, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
    }

    // A requested Help button is refused as default because it does not close the dialog. When OK,
    // Yes and Retry are missing too, m_default stays null.
    std::optional<TDMMsgDlgBtn> chosen;
    if (defaultButton && buttons.Contains(*defaultButton) && *defaultButton != TDMMsgDlgBtn::Help)
        chosen = defaultButton;
    else
        chosen = FirstIn(buttons, {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Yes, TDMMsgDlgBtn::Retry});
    if (chosen) {
        f.m_default = f.Button(*chosen);
        f.m_default->setDefault(true);
        f.m_default->setFocus();
    }
    // Escape prefers Cancel, then No, then OK. A set with none of them, such as Yes alone, leaves
    // m_cancel null.
    if (const auto cancel =
            FirstIn(buttons, {TDMMsgDlgBtn::Cancel, TDMMsgDlgBtn::No, TDMMsgDlgBtn::OK}))
        f.m_cancel = f.Button(*cancel);

    f.setFixedSize(clientWidth, clientHeight);
    // Half the size is taken off the centre because move() sets the top left corner.
    f.move(screenRect.center() - QPoint(clientWidth / 2, clientHeight / 2));
    return form;
}
