/*
 * Checks the program's message dialogs: button order and layout, colours, Escape and Ctrl+C, the
 * help link, and the stored answer that suppresses a question. The layout and keyboard tests build
 * a form with CreateDMMessageDialog, which returns at once, and then measure it or show it and
 * send it clicks and keys. The last three tests call functions that block until a window is
 * answered, so a ModalHandler has to be created before the call and answers the window from a
 * timer. Around each test, init puts a scratch environment, a GUI message service and a recording
 * desktop in place, and cleanup removes them in reverse order.
 */
#include "common/Messages.h"
#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "gui/DMMessageForm.h"
#include "gui/GuiMessageService.h"
#include "platform/Registry.h"
#include "util/RecordingDesktop.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

// Lets a button set be held in a QVariant, which addColumn, the row streaming and QFETCH need. The
// macro specialises a Qt template and so has to stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(TDMMsgDlgButtons)

namespace {

const QString kSettingsKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
// Where ConfirmMsgNoMore stores its answers: it is given kSettingsKey, and the value, named by the
// message number, is then read here.
const QString kMessagesKey = kSettingsKey + QStringLiteral("Messages\\");

// Runs handler on the next modal window once it is on screen; the dialogs under test block in
// their own event loop until the handler closes them.
class ModalHandler : public QObject
{
public:
    // Polling begins in the constructor, so the object must be created before the blocking call.
    // The ticks are delivered by the dialog's own event loop, which runs on this same thread.
    explicit ModalHandler(std::function<void(QWidget*)> handler) : m_handler(std::move(handler))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // No modal window yet, or one that is not yet on screen: leave the timer running and
            // look again at the next tick, 5 ms later.
            if (!modal || !modal->isVisible())
                return;
            // Stopped before the handler runs, because a handler may process events and a further
            // tick would enter it again. One object therefore answers one window, and its handler
            // has to close that window itself.
            m_timer.stop();
            m_seen = true;
            m_handler(modal);
        });
        m_timer.start(5);
    }
    // True once a window was found. It is set before the handler runs, so it says nothing about
    // how the handler ended.
    bool Seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_handler;
    QTimer m_timer;
    bool m_seen = false;
};

// Gives a braced list a type, since a bare braced list cannot stand as an operand of << in the
// data rows.
TDMMsgDlgButtons Set(std::initializer_list<TDMMsgDlgBtn> b)
{
    return TDMMsgDlgButtons(b);
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row, again with
// init and cleanup around every row.
class TestMessageDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonsInValueOrderEqualAndRightAligned_data();
    void buttonsInValueOrderEqualAndRightAligned();
    void checkBoxAndHelpLinkBelowText();
    void textReadableOnTheDesktopsPalette_data();
    void textReadableOnTheDesktopsPalette();
    void helpButtonOpensHelpWithoutClosing();
    void escapeWithoutCancelButtonKeepsDialogOpen();
    void ctrlCCopiesTheMessageBlock_data();
    void ctrlCCopiesTheMessageBlock();
    void textWidthLimit_data();
    void textWidthLimit();
    void longTextWrapsAtTheLimit();

    void dmMessageDlgClosedByEscapeThenByOk();
    void workerThreadQuestionIsShownOnGuiThread();
    void systemBoxesThroughGuiService();

private:
    std::unique_ptr<ScratchEnvironment> m_scratch;
    // Owned here, while SetMessageService receives only the raw pointer. It has to be uninstalled
    // before it is destroyed.
    std::unique_ptr<GuiMessageService> m_service;
    // The service that was installed before the test. It is not owned, only put back by cleanup.
    IMessageService* m_previous = nullptr;
    // Takes the help requests of the dialogs: HelpTopics lists what was asked for, and Answer set
    // to false plays a desktop that cannot show the page.
    std::unique_ptr<TRecordingDesktop> m_desktop;
};

void TestMessageDialog::init()
{
    m_scratch = std::make_unique<ScratchEnvironment>();
    InstallRegistry(nullptr);
    m_service = std::make_unique<GuiMessageService>();
    // The call returns the service it replaces, which is kept so that cleanup can restore it.
    m_previous = SetMessageService(m_service.get());
    m_desktop = std::make_unique<TRecordingDesktop>();
}

// Undoes init backwards. The former message service is installed again before m_service is
// destroyed, so no pointer to a dead service stays behind, and the scratch environment goes last
// because the others were set up inside it.
void TestMessageDialog::cleanup()
{
    m_desktop.reset();
    SetMessageService(m_previous);
    m_service.reset();
    InstallRegistry(nullptr);
    m_scratch.reset();
}

// The sets are written out of order on purpose, while the names are expected in enum order:
// {Cancel, No, Yes} must come out as Yes, No, Cancel. An empty default or cancel name means that
// the form has no such button.
void TestMessageDialog::buttonsInValueOrderEqualAndRightAligned_data()
{
    using B = TDMMsgDlgBtn;
    QTest::addColumn<TDMMsgDlgButtons>("buttons");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("cancelName");
    QTest::newRow("ok") << Set({B::OK}) << QStringList{"OK"} << "OK"
                        << "OK";
    QTest::newRow("ok cancel") << Set({B::Cancel, B::OK}) << QStringList{"OK", "Cancel"} << "OK"
                               << "Cancel";
    QTest::newRow("yes no cancel") << Set({B::Cancel, B::No, B::Yes})
                                   << QStringList{"Yes", "No", "Cancel"} << "Yes"
                                   << "Cancel";
    // Without Cancel in the set, No takes the part of the cancel button. In the first row OK is
    // both default and cancel button.
    QTest::newRow("yes no") << Set({B::No, B::Yes}) << QStringList{"Yes", "No"} << "Yes"
                            << "No";
    // Retry is the default here and nothing counts as cancel, which is the case the Escape test
    // further down depends on.
    QTest::newRow("abort retry ignore")
        << Set({B::Ignore, B::Abort, B::Retry}) << QStringList{"Abort", "Retry", "Ignore"}
        << "Retry" << QString();
    QTest::newRow("to-all, help, ignore all")
        << Set({B::IgnoreAll, B::YesToAll, B::Help, B::NoToAll, B::All})
        << QStringList{"All", "NoToAll", "YesToAll", "Help", "IgnoreAll"} << QString()
        << QString();
}

void TestMessageDialog::buttonsInValueOrderEqualAndRightAligned()
{
    QFETCH(TDMMsgDlgButtons, buttons);
    QFETCH(QStringList, names);
    QFETCH(QString, defaultName);
    QFETCH(QString, cancelName);

    // The form is measured without being shown, so its layout has to be complete when
    // CreateDMMessageDialog returns.
    const auto form = CreateDMMessageDialog(QStringLiteral("Short text."), TDMMsgDlgType::Custom,
                                            buttons, {}, {}, false, {}, 0, false, 500);
    const QList<QPushButton*> controls = form->Buttons();
    QStringList shownNames;
    for (QPushButton* b : controls)
        shownNames << b->objectName();
    QCOMPARE(shownNames, names);

    const QWidget* panel = form->ButtonPanel();
    QCOMPARE(panel->width(), form->width());
    QCOMPARE(panel->geometry().bottom(), form->rect().bottom());
    for (int i = 0; i < controls.size(); ++i) {
        // Finds the enum value for the expected object name by trying each value below
        // kDMMsgDlgBtnCount, so that the caption can be checked against DMButtonCaption. The final
        // return only gives the lambda a result on every path.
        const TDMMsgDlgBtn value = [&] {
            for (int v = 0; v < kDMMsgDlgBtnCount; ++v)
                if (DMButtonName(TDMMsgDlgBtn(v)) == names[i])
                    return TDMMsgDlgBtn(v);
            return TDMMsgDlgBtn::OK;
        }();
        QCOMPARE(controls[i]->text(), DMButtonCaption(value));
        QCOMPARE(controls[i]->parentWidget(), panel);
        QCOMPARE(controls[i]->width(), controls[0]->width());
        // QRect::right() is x + width - 1, the last column inside the button, so a greater x means
        // that the two do not overlap. The same rule explains the + 1 below: in a panel 300 wide,
        // a last button at x 200 with width 90 has right 289 and leaves 300 - 290 = 10.
        if (i > 0)
            QVERIFY(controls[i]->x() > controls[i - 1]->geometry().right());
    }
    // Right-aligned: the space after the last button equals the margin before the text.
    QCOMPARE(panel->width() - (controls.last()->geometry().right() + 1),
             form->MessageLabel->x());
    QVERIFY(controls[0]->width() >= controls[0]->sizeHint().width());

    // A missing button is turned into an empty name, to compare with the rows that expect none.
    QCOMPARE(form->DefaultButton() ? form->DefaultButton()->objectName() : QString(),
             defaultName);
    QCOMPARE(form->CancelButton() ? form->CancelButton()->objectName() : QString(), cancelName);
    if (form->DefaultButton())
        QVERIFY(form->DefaultButton()->isDefault());
}

// Expects message, check box, help link and button panel from top to bottom, the first three
// sharing one left edge. The second form then leaves out both optional controls.
void TestMessageDialog::checkBoxAndHelpLinkBelowText()
{
    const QString helpFile = m_scratch->Home() + QStringLiteral("Help.chm");
    auto form = CreateDMMessageDialog(QStringLiteral("Go on?"), TDMMsgDlgType::Confirmation,
                                      Set({TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}), {},
                                      helpFile, true, kMessagesKey, 10259, true, 500);
    QCheckBox* box = form->NoMoreCheckBox;
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Don't show this dialog again"));
    QVERIFY(box->isChecked());
    QVERIFY(form->IsNoMoreChecked());
    QCOMPARE(box->x(), form->MessageLabel->x());
    QVERIFY(box->y() > form->MessageLabel->geometry().bottom());
    QVERIFY(box->width() >= 200);

    TDMMessageDialogHelpLabel* link = form->HelpLabel();
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("Show Help with additional information"));
    QCOMPARE(link->x(), form->MessageLabel->x());
    QVERIFY(link->y() > box->geometry().bottom());
    QVERIFY(link->geometry().bottom() < form->ButtonPanel()->y());
    QVERIFY(form->MessageLabel->x() > 32); // beside the icon
    box->setChecked(false);
    QVERIFY(!form->IsNoMoreChecked());

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // No topic was passed when the form was built, so the link opens index.html. File and page
    // reach the desktop joined by "::/", and the dialog stays open.
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(m_desktop->HelpTopics, QStringList{helpFile + "::/index.html"});
    QVERIFY(form->isVisible());

    // Without do-not-show-again and without a help file: neither control.
    form = CreateDMMessageDialog(QStringLiteral("Go on?"), TDMMsgDlgType::Confirmation,
                                 Set({TDMMsgDlgBtn::OK}), QStringLiteral("a.html"), {}, true,
                                 kMessagesKey, 10259, false, 500);
    // The flag before the width decides whether there is a box: it is false here, and no box
    // appears although the earlier flag is still true. Likewise the topic a.html brings no link
    // without a help file. IsNoMoreChecked has to answer false when there is no box.
    QVERIFY(!form->NoMoreCheckBox);
    QVERIFY(!form->HelpLabel());
    QVERIFY(!form->IsNoMoreChecked());
}

void TestMessageDialog::textReadableOnTheDesktopsPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("whiteBehindText");
    QTest::newRow("light desktop: white as ever") << false << true;
    QTest::newRow("dark desktop: its own dark") << true << false;
}

// Builds the form under a light or dark application palette and checks the colours the form and
// its texts end up with.
void TestMessageDialog::textReadableOnTheDesktopsPalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, whiteBehindText);
    const QPalette before = QApplication::palette();
    if (dark) {
        QPalette palette = before;
        palette.setColor(QPalette::Window, QColor(0x2b2f33));
        palette.setColor(QPalette::WindowText, QColor(0xe6e9ec));
        QApplication::setPalette(palette);
    }
    auto form = CreateDMMessageDialog(QStringLiteral("Go on?"), TDMMsgDlgType::Confirmation,
                                      Set({TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}), {},
                                      m_scratch->Home() + QStringLiteral("Help.chm"), false,
                                      kMessagesKey, 10259, true, 500);
    // Restored before the first check, because a failing QCOMPARE leaves the function at once and
    // would pass the dark palette on to later tests. It also means that the form must carry its
    // colours itself, as they are read after this.
    QApplication::setPalette(before);
    const QColor behind = form->palette().color(QPalette::Window);
    QCOMPARE(behind == QColor(Qt::white), whiteBehindText);
    // The message, the box and the help link stand out from what is behind them.
    for (QWidget* text :
         {static_cast<QWidget*>(form->MessageLabel), static_cast<QWidget*>(form->NoMoreCheckBox),
          static_cast<QWidget*>(form->HelpLabel())}) {
        // Compares HSL lightness, which runs from 0 to 255. The dark window and text colours set
        // above have about 47 and 233, a difference of 186, well over the 100 demanded.
        const int contrast =
            qAbs(text->palette().color(QPalette::WindowText).lightness() - behind.lightness());
        QVERIFY2(contrast > 100, qPrintable(text->objectName()));
    }
}

void TestMessageDialog::helpButtonOpensHelpWithoutClosing()
{
    const auto form = CreateDMMessageDialog(
        QStringLiteral("Text"), TDMMsgDlgType::Information, Set({TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Help}),
        QStringLiteral("DataTypes.html"), QStringLiteral("/opt/kavoren/Help.chm"), false, {}, 0,
        false, 500);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(form->Button(TDMMsgDlgBtn::Help), Qt::LeftButton);
    QVERIFY(form->isVisible());
    QCOMPARE(m_desktop->HelpTopics, QStringList{"/opt/kavoren/Help.chm::/DataTypes.html"});
    {
        // Where the page cannot be shown, the dialog's Help says so as every Help does.
        ScriptedMessageService messages;
        // From here the desktop reports failure, so the same click must produce one message. The
        // message names the page as a path, with Help.chm::/DataTypes.html turned into
        // Help/DataTypes.html.
        m_desktop->Answer = false;
        QTest::mouseClick(form->Button(TDMMsgDlgBtn::Help), Qt::LeftButton);
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.lastRequest().Text.contains(
            QStringLiteral("/opt/kavoren/Help/DataTypes.html")));
        QVERIFY(form->isVisible());
    }
    // Unlike Help, OK ends the dialog, and the result is the button's own mr value.
    QTest::mouseClick(form->Button(TDMMsgDlgBtn::OK), Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(mrOk));
}

void TestMessageDialog::escapeWithoutCancelButtonKeepsDialogOpen()
{
    const auto form =
        CreateDMMessageDialog(QStringLiteral("Failed."), TDMMsgDlgType::Error,
                              Set({TDMMsgDlgBtn::Abort, TDMMsgDlgBtn::Retry, TDMMsgDlgBtn::Ignore}),
                              {}, {}, false, {}, 0, false, 500);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Goes to Retry, the default button, which has the focus role a user would meet. With no
    // cancel button in the set, Escape has nothing to press; the Ignore click afterwards shows
    // that the form still reacts to its buttons.
    QTest::keyClick(form->DefaultButton(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QTest::mouseClick(form->Button(TDMMsgDlgBtn::Ignore), Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(mrIgnore));
}

// The expected block is title, text and captions, set off by dashed lines. Every line ends in CR
// LF, and each caption is followed by three spaces, the last one too. The dialog type travels as
// an int because only the button set is declared as a metatype.
void TestMessageDialog::ctrlCCopiesTheMessageBlock_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TDMMsgDlgButtons>("buttons");
    QTest::addColumn<QString>("expected");
    const QString d = QStringLiteral("---------------------------\r\n");
    QTest::newRow("confirmation")
        << int(TDMMsgDlgType::Confirmation) << Set({TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel})
        << d + "Bestätigen\r\n" + d + "Line one\r\n\r\nline two\r\n" + d +
               "OK   Abbrechen   \r\n" + d;
    // The captions must appear without their accelerator marks, and in button order: Yes,
    // YesToAll, IgnoreAll.
    QTest::newRow("accelerators removed")
        << int(TDMMsgDlgType::Warning)
        << Set({TDMMsgDlgBtn::Yes, TDMMsgDlgBtn::YesToAll, TDMMsgDlgBtn::IgnoreAll})
        << d + "Warnung\r\n" + d + "Line one\r\n\r\nline two\r\n" + d +
               "Ja   Alle Ja   Ignore all   \r\n" + d;
}

void TestMessageDialog::ctrlCCopiesTheMessageBlock()
{
    QFETCH(int, kind);
    QFETCH(TDMMsgDlgButtons, buttons);
    QFETCH(QString, expected);
    const auto form = CreateDMMessageDialog(QStringLiteral("Line one\r\n\r\nline two"),
                                            TDMMsgDlgType(kind), buttons, {}, {}, false, {}, 0,
                                            false, 500);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // A known text, so that a key press without effect is noticed and a block left over from an
    // earlier row cannot pass for a new copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Sent to the focused button, as a user's key press would be.
    QTest::keyClick(form->Buttons().first(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QVERIFY(form->isVisible());
}

// The limit is the smaller of the given maximum and half the screen width: 500 on a screen of 800
// gives 400, on 1920 it stays 500 because half would be 960. A maximum of 0 or below does not
// count, so -1 on 600 gives 300.
void TestMessageDialog::textWidthLimit_data()
{
    QTest::addColumn<int>("maxTextWidth");
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("limit");
    QTest::newRow("wide screen") << 500 << 1920 << 500;
    QTest::newRow("narrow screen") << 500 << 800 << 400;
    QTest::newRow("exactly double") << 500 << 1000 << 500;
    QTest::newRow("no maximum") << 0 << 1280 << 640;
    QTest::newRow("negative maximum") << -1 << 600 << 300;
    QTest::newRow("small maximum") << 300 << 1920 << 300;
}

void TestMessageDialog::textWidthLimit()
{
    QFETCH(int, maxTextWidth);
    QFETCH(int, screenWidth);
    QFETCH(int, limit);
    QCOMPARE(DMMessageTextWidthLimit(maxTextWidth, screenWidth), limit);
}

void TestMessageDialog::longTextWrapsAtTheLimit()
{
    // Worked out from the real primary screen, because on a screen narrower than 1000 the limit
    // for a maximum of 500 falls below 500.
    const int limit = DMMessageTextWidthLimit(500, QGuiApplication::primaryScreen()->geometry().width());
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    const auto wide = CreateDMMessageDialog(text, TDMMsgDlgType::Information,
                                            Set({TDMMsgDlgBtn::OK}), {}, {}, false, {}, 0, false,
                                            500);
    QVERIFY2(wide->MessageLabel->width() <= limit, qPrintable(QString::number(wide->MessageLabel->width())));
    // The lower bound catches text that wraps too early: with a limit of 500 the label must be
    // wider than 375 and at most 500.
    QVERIFY(wide->MessageLabel->width() > limit * 3 / 4);
    QVERIFY(wide->MessageLabel->height() > 3 * wide->MessageLabel->fontMetrics().height());
    // The text is not cut: the label has room for every wrapped line.
    QVERIFY(wide->MessageLabel->height() >=
            wide->MessageLabel->heightForWidth(wide->MessageLabel->width()));
    QVERIFY(wide->MessageLabel->geometry().bottom() < wide->ButtonPanel()->y());

    const auto narrow = CreateDMMessageDialog(text, TDMMsgDlgType::Information,
                                              Set({TDMMsgDlgBtn::OK}), {}, {}, false, {}, 0,
                                              false, 200);
    QVERIFY(narrow->MessageLabel->width() <= 200);
    // The same text in less width needs more lines, so the label has to grow in height.
    QVERIFY(narrow->MessageLabel->height() > wide->MessageLabel->height());

    const auto shortText = CreateDMMessageDialog(QStringLiteral("Done."), TDMMsgDlgType::Custom,
                                                 Set({TDMMsgDlgBtn::OK}), {}, {}, false, {}, 0,
                                                 false, 500);
    QVERIFY(shortText->MessageLabel->width() < 100);
}

// Runs one question through three states: answered by Escape with the box ticked, suppressed by
// the stored value, and asked again after that value is deleted.
void TestMessageDialog::dmMessageDlgClosedByEscapeThenByOk()
{
    // The help file exists, so the dialog gets its help link.
    const QString helpFile = m_scratch->Home() + QStringLiteral("Help.chm");
    QFile file(helpFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    bool hadBox = false;
    bool hadLink = false;
    QString title;
    // Title and controls are copied to outer variables, since the form is meant to be read only
    // while the call is running. A failing QVERIFY in here leaves just the lambda, not the test.
    ModalHandler escape([&](QWidget* modal) {
        auto* form = qobject_cast<TDMMessageForm*>(modal);
        QVERIFY(form);
        hadBox = form->NoMoreCheckBox != nullptr;
        hadLink = form->HelpLabel() != nullptr;
        title = form->windowTitle();
        // Ticked before Escape, to show that the wish not to be asked again is stored even when
        // the question itself is declined.
        form->NoMoreCheckBox->setChecked(true);
        QTest::keyClick(form->DefaultButton(), Qt::Key_Escape);
    });
    QVERIFY(!ConfirmMsgNoMore(10259, kSettingsKey, helpFile, QStringLiteral("Backup.html")));
    QVERIFY(escape.Seen());
    QVERIFY(hadBox);
    QVERIFY(hadLink);
    QCOMPARE(title, QStringLiteral("Bestätigen"));
    // The default of -1 tells a missing value apart from the stored 0 that suppresses the
    // question.
    QCOMPARE(ReadInteger(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259"), false, -1),
             0);

    // Suppressed now: answered OK without a window.
    QVERIFY(ConfirmMsgNoMore(10259, kSettingsKey, helpFile, {}));
    // Amounts to "no modal window is open"; other top-level widgets are allowed. The call above
    // also had to return by itself, as the escape handler has already stopped its timer.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            !QApplication::activeModalWidget());

    // Without the value the question is asked again. The true result also confirms that there was
    // a value to delete.
    QVERIFY(DeleteValue(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259")));
    ModalHandler ok([](QWidget* modal) {
        auto* form = qobject_cast<TDMMessageForm*>(modal);
        QVERIFY(form);
        QTest::mouseClick(form->Button(TDMMsgDlgBtn::OK), Qt::LeftButton);
    });
    QVERIFY(ConfirmMsgNoMore(10259, kSettingsKey, helpFile, {}));
    QVERIFY(ok.Seen());
    // OK with the box left unticked must not store anything.
    QVERIFY(!ValueExists(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259")));
}

// The worker asks the question and waits for the answer, while the window has to appear on the GUI
// thread that runs this test.
void TestMessageDialog::workerThreadQuestionIsShownOnGuiThread()
{
    QThread* shownOn = nullptr;
    ModalHandler ok([&](QWidget* modal) {
        shownOn = modal->thread();
        auto* form = qobject_cast<TDMMessageForm*>(modal);
        QVERIFY(form);
        QTest::mouseClick(form->Button(TDMMsgDlgBtn::OK), Qt::LeftButton);
    });
    bool answer = false;
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { answer = ConfirmMsgNoMore(10260, kSettingsKey, {}, {}); }));
    worker->start();
    // Keeps this thread's event loop turning, which both the dialog and the handler's timer need.
    // A plain wait() at this point would block the very thread that has to show the question.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
    // Joins the thread before answer is read, so the worker's write is complete and visible here.
    worker->wait();
    QVERIFY(ok.Seen());
    QCOMPARE(shownOn, QThread::currentThread());
    QVERIFY(answer);
}

// Three windows in a row, each with a handler of its own. The earlier ones have stopped their
// timers, so only the newest can answer the next box.
void TestMessageDialog::systemBoxesThroughGuiService()
{
    QString text;
    QString title;
    ModalHandler okBox([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        text = box->text();
        title = box->windowTitle();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowErrorMsg(4027);
    QVERIFY(okBox.Seen());
    // The number is expected on its own after an empty line, and the text must hold plain line
    // feeds, without the carriage returns checked for below.
    QVERIFY2(text.endsWith(QStringLiteral("\n\n(Error 4027)")), qPrintable(text));
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QCOMPARE(title, QStringLiteral("Error"));

    // Escape answers the question with false; the same question is confirmed by Return afterwards.
    ModalHandler cancel([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QVERIFY(!ConfirmMsgFmt(2008, {QStringLiteral("/b/<i>x</i>.kvb")}));
    QVERIFY(cancel.Seen());

    ModalHandler accept([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // The file name holds <i> tags. As rich text they would turn into italics and the name
        // shown would differ from the real one.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(ConfirmMsgFmt(2008, {QStringLiteral("/b/<i>x</i>.kvb")}));
    QVERIFY(accept.Seen());
}

// Creates a QApplication, which the widgets need, and runs the class. The moc file is included
// after it because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestMessageDialog)
#include "TestMessageDialog.moc"
