/*
 * Runs the message functions against a scratch registry and replaces the active message service,
 * so that no window opens. Most cases put a ScriptedMessageService in place, which replays
 * prepared answers and records the requests it gets; the "do not show again" flag is then checked
 * in the registry itself. The console cases install a ConsoleMessageService that writes to a
 * temporary stream, and they have to put the previous service back by hand. The active service and
 * the registry are shared by the whole process, so the order of setup and restoring matters in
 * both kinds of case.
 */
#include "common/ConsoleMessageService.h"
#include "common/TerminalWording.h"
#include "common/Messages.h"
#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <memory>

namespace {

// Callers of the NoMore functions pass this key, and the flag ends up in its "Messages" subkey.
// DMMessageDlg takes the key of the flags directly, so its tests pass kMessagesKey. The two
// constants have to stay in step.
const QString kSettingsKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
const QString kMessagesKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\Messages\\");

// The default of -1 keeps "no flag" apart from a stored 0, which means "do not show". A default of
// 0 would make both look alike.
int Flag(uint16_t id)
{
    return ReadInteger(RootKey::CurrentUser, kMessagesKey, QString::number(id), false, -1);
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void confirmNoMoreRoundTripThroughRegistry();
    void storedFlagAnswersSilentlyUntilDeleted();
    void hintNoMoreWritesWhenLeftChecked();
    void noMoreInactiveNeverTouchesRegistry_data();
    void noMoreInactiveNeverTouchesRegistry();
    void nonZeroOrForeignFlagMeansShow();
    void dialogRequestCarriesKindTitleAndHelp();
    void noMoreFormattingFailureShowsOnly2020();

    void consoleAnswersByPolicy_data();
    void consoleAnswersByPolicy();
    void terminalWording_data();
    void terminalWording();
    void consoleFailPolicyRaisesOnlyForQuestions();
    void defaultServiceIsConsoleAndCanBeRestored();

private:
    std::unique_ptr<ScratchEnvironment> m_scratch;
};

void TestMessages::init()
{
    // A fresh store per case: the registry reads its location when first used.
    m_scratch = std::make_unique<ScratchEnvironment>();
    // Dropping the current registry makes the next access look up its location again, now inside
    // the new environment.
    InstallRegistry(nullptr);
}

void TestMessages::cleanup()
{
    // The registry goes first, so that no store is left pointing into an environment that has been
    // removed.
    InstallRegistry(nullptr);
    m_scratch.reset();
}

void TestMessages::confirmNoMoreRoundTripThroughRegistry()
{
    // The constructor makes this object the active message service and its end of scope restores
    // the earlier one, so a check that leaves the function early still cleans up.
    ScriptedMessageService messages;
    // Closed with Cancel while the box is ticked: false this time...
    messages.setNextAnswer(mrCancel, true);
    // The result follows the button while the flag follows the box: Cancel gives false here, yet
    // the tick is stored.
    QVERIFY(!ConfirmMsgNoMore(10259, kSettingsKey, {}, {}));
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10259});
    const TMessageRequest shown = messages.lastRequest();
    QVERIFY(shown.NoMoreActive);
    // The request describes the box as it was when the dialog opened, before the scripted tick.
    QVERIFY(!shown.NoMoreChecked);
    QCOMPARE(shown.Style, TMessageStyle::DMDialog);
    QCOMPARE(shown.Buttons, (TDMMsgDlgButtons{TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}));
    // 0 is the value that silences the message. The button that closed the dialog is not kept.
    QCOMPARE(Flag(10259), 0);
    QVERIFY(ValueExists(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259")));

    // ...and true, without a window, every later time.
    QVERIFY(ConfirmMsgNoMore(10259, kSettingsKey, {}, {}));
    // The same key without its final backslash has to lead to the same flag.
    QVERIFY(ConfirmMsgNoMore(10259, kSettingsKey.chopped(1), {}, {}));
    QCOMPARE(messages.count(), 1);
    // Other messages are not affected.
    messages.setNextAnswer(mrCancel);
    // The flag is stored under the message number, so 10260 still asks and its Cancel counts.
    QVERIFY(!ConfirmMsgNoMore(10260, kSettingsKey, {}, {}));
    QCOMPARE(messages.count(), 2);
}

void TestMessages::storedFlagAnswersSilentlyUntilDeleted()
{
    ScriptedMessageService messages;
    // The flag is written directly, so this case depends on the stored format alone and not on a
    // dialog having written it.
    QVERIFY(WriteInteger(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259"), 0));
    QVERIFY(ConfirmMsgNoMore(10259, kSettingsKey, {}, {}));
    // The true result came from the flag: no request reached the service.
    QCOMPARE(messages.count(), 0);

    // Without the value the question is asked again, and the scripted OK decides the result.
    QVERIFY(DeleteValue(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259")));
    messages.setNextAnswer(mrOk);
    QVERIFY(ConfirmMsgNoMore(10259, kSettingsKey, {}, {}));
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10259});
    // Answered without ticking the box: nothing is stored.
    QVERIFY(!ValueExists(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259")));

    // Removing the whole key (the options dialog's "show all messages again") works too.
    QVERIFY(WriteInteger(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259"), 0));
    QVERIFY(DeleteKey(RootKey::CurrentUser, kMessagesKey));
    messages.setNextAnswer(mrCancel);
    QVERIFY(!ConfirmMsgNoMore(10259, kSettingsKey, {}, {}));
    // Two windows in all: one after the value was deleted and one after the whole key was deleted.
    QCOMPARE(messages.count(), 2);
}

void TestMessages::hintNoMoreWritesWhenLeftChecked()
{
    ScriptedMessageService messages;
    // The availability hint starts with its box ticked; a plain OK keeps it and stores 0.
    ShowHintMsgNoMoreFmt(10286, {"Thunderbird", "Thunderbird"}, kSettingsKey, {}, {}, true);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10286});
    const TMessageRequest shown = messages.lastRequest();
    QVERIFY(shown.NoMoreActive);
    // The final argument of the call sets the starting state of the box, unlike the confirmation
    // above, which starts unticked.
    QVERIFY(shown.NoMoreChecked);
    QCOMPARE(shown.Kind, TDMMsgDlgType::Information);
    QCOMPARE(shown.Buttons, TDMMsgDlgButtons{TDMMsgDlgBtn::OK});
    QVERIFY(shown.Text.startsWith(QStringLiteral("The program automaticly collects the Thunderbird-")));
    QCOMPARE(Flag(10286), 0);
    // The 0 stored by the first call keeps this one silent, so the count stays at 1.
    ShowHintMsgNoMoreFmt(10286, {"Thunderbird", "Thunderbird"}, kSettingsKey, {}, {}, true);
    QCOMPARE(messages.count(), 1);

    // Unticked by the user: shown again next time.
    QVERIFY(DeleteValue(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10286")));
    // Passing false as the second argument merely does not tick the box, which would leave a
    // ticked one as it is. The third argument makes the script clear it.
    messages.setNextAnswer(mrOk, false, true);
    ShowHintMsgNoMoreFmt(10286, {"Thunderbird", "Thunderbird"}, kSettingsKey, {}, {}, true);
    // -1 is the default of Flag: clearing the box stores nothing at all, not even a 1.
    QCOMPARE(Flag(10286), -1);
}

// Each row breaks one condition for offering the box: a message number other than 0, a key,
// permission from the caller, and a stored answer that is among the buttons. Yes fails the last
// one because the dialog has just OK and Cancel.
void TestMessages::noMoreInactiveNeverTouchesRegistry_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("storedAnswer");
    QTest::newRow("id 0") << 0 << kMessagesKey << true << int(TDMMsgDlgBtn::OK);
    QTest::newRow("empty key") << 10259 << QString() << true << int(TDMMsgDlgBtn::OK);
    QTest::newRow("not allowed") << 10259 << kMessagesKey << false << int(TDMMsgDlgBtn::OK);
    QTest::newRow("stored answer not a button")
        << 10259 << kMessagesKey << true << int(TDMMsgDlgBtn::Yes);
}

void TestMessages::noMoreInactiveNeverTouchesRegistry()
{
    QFETCH(int, id);
    QFETCH(QString, key);
    QFETCH(bool, allowed);
    QFETCH(int, storedAnswer);
    ScriptedMessageService messages;
    // A stored "do not show" for the id (and for 0) must not silence the dialog...
    QVERIFY(WriteInteger(RootKey::CurrentUser, kMessagesKey, QString::number(id), 0));
    QVERIFY(WriteInteger(RootKey::CurrentUser, kMessagesKey, QStringLiteral("0"), 0));
    // Cancel differs from the stored answers OK and Yes, so getting it back proves that the dialog
    // was really asked.
    messages.setNextAnswer(mrCancel, true);
    const int result = DMMessageDlg(QStringLiteral("Close?"), uint16_t(id),
                                    TDMMsgDlgType::Confirmation,
                                    {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}, allowed, key,
                                    TDMMsgDlgBtn(storedAnswer), true, {}, {});
    QCOMPARE(result, int(mrCancel));
    QCOMPARE(messages.count(), 1);
    const TMessageRequest shown = messages.lastRequest();
    // The call asks for a ticked box, but an inactive box has to be reported as unticked too.
    QVERIFY(!shown.NoMoreActive);
    QVERIFY(!shown.NoMoreChecked);
    QCOMPARE(shown.Text, QStringLiteral("Close?"));

    // ...and a ticked box (which the dialog would not even show) must not write anything.
    QVERIFY(DeleteKey(RootKey::CurrentUser, kMessagesKey));
    messages.setNextAnswer(mrOk, true);
    DMMessageDlg(QStringLiteral("Close?"), uint16_t(id), TDMMsgDlgType::Confirmation,
                 {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}, allowed, key,
                 TDMMsgDlgBtn(storedAnswer), true, {}, {});
    // The key was deleted just before the call, so its absence shows that nothing was written, not
    // even an empty key.
    QVERIFY(!KeyExists(RootKey::CurrentUser, kMessagesKey));
}

void TestMessages::nonZeroOrForeignFlagMeansShow()
{
    ScriptedMessageService messages;
    // Two flags that must not silence anything: an integer other than 0, and a "0" stored as text.
    // Just the integer 0 counts.
    QVERIFY(WriteInteger(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10259"), 1));
    QVERIFY(WriteString(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10260"),
                        QStringLiteral("0")));
    // Answers queue up, one for each window. Both are Cancel, so a silent true would be noticed.
    messages.setNextAnswer(mrCancel);
    messages.setNextAnswer(mrCancel);
    QVERIFY(!ConfirmMsgNoMore(10259, kSettingsKey, {}, {}));
    QVERIFY(!ConfirmMsgNoMore(10260, kSettingsKey, {}, {}));
    QCOMPARE(messages.shownIds(), (QList<uint16_t>{10259, 10260}));
    // Reading must not have created or changed anything.
    QCOMPARE(Flag(10259), 1);
    QVERIFY(!ValueExists(RootKey::CurrentUser, kMessagesKey, QStringLiteral("10256")));
}

void TestMessages::dialogRequestCarriesKindTitleAndHelp()
{
    ScriptedMessageService messages;
    QTemporaryFile help;
    QVERIFY(help.open());
    // Home() ends with a separator, so relative paths are appended directly. The folder "no" is
    // never created.
    const QString missing = m_scratch->Home() + QStringLiteral("no/Help.chm");

    messages.setNextAnswer(mrYes);
    QCOMPARE(DMMessageDlg({}, 10305, TDMMsgDlgType::Warning,
                          {TDMMsgDlgBtn::Yes, TDMMsgDlgBtn::No, TDMMsgDlgBtn::Help}, false, {},
                          TDMMsgDlgBtn::Yes, false, help.fileName(), QStringLiteral("Restore.html")),
             int(mrYes));
    TMessageRequest shown = messages.lastRequest();
    QCOMPARE(shown.Text, GetString(10305)); // loaded by id when no text is given
    // The title follows from the kind of message and not from its text: Warning gives this one and
    // Error gives "Fehler" below.
    QCOMPARE(shown.Title, QStringLiteral("Warnung"));
    QCOMPARE(shown.Icon, TMessageIcon::Exclamation);
    QCOMPARE(shown.HelpFile, help.fileName());
    QCOMPARE(shown.HelpTopic, QStringLiteral("Restore.html"));

    DMMessageDlg(QStringLiteral("x"), 0, TDMMsgDlgType::Error, {TDMMsgDlgBtn::OK}, false, {},
                 TDMMsgDlgBtn::OK, false, missing, QStringLiteral("a.html"));
    shown = messages.lastRequest();
    QCOMPARE(shown.Title, QStringLiteral("Fehler"));
    QCOMPARE(shown.Icon, TMessageIcon::Stop);
    // A help file that does not exist is left out of the request, so the dialog has no help to
    // offer.
    QVERIFY(shown.HelpFile.isEmpty());

    // Installed help: the folder of pages named after the help file stands for the file.
    QVERIFY(QDir().mkpath(m_scratch->Home() + QStringLiteral("prog/Help")));
    const QString installed = m_scratch->Home() + QStringLiteral("prog/Help.chm");
    DMMessageDlg(QStringLiteral("x"), 0, TDMMsgDlgType::Custom, {TDMMsgDlgBtn::OK}, false, {},
                 TDMMsgDlgBtn::OK, false, installed, {});
    shown = messages.lastRequest();
    // Just the folder "Help" was created, not "Help.chm". The request still carries the path of
    // the file, not that of the folder.
    QCOMPARE(shown.HelpFile, installed);
    QCOMPARE(shown.Icon, TMessageIcon::None);
}

// Both texts need two names but get one or none. The failed formatting is reported as message 2020
// in place of the intended one, and the question then counts as not confirmed.
void TestMessages::noMoreFormattingFailureShowsOnly2020()
{
    ScriptedMessageService messages;
    QVERIFY(!ConfirmMsgNoMoreFmt(10256, {"Thunderbird"}, kSettingsKey, {}, {}));
    ShowHintMsgNoMoreFmt(10286, {}, kSettingsKey, {}, {}, true);
    QCOMPARE(messages.shownIds(), (QList<uint16_t>{2020, 2020}));
    // The hint was to start ticked, so a failure that went on to the usual storing step would have
    // left a 0 here.
    QVERIFY(!KeyExists(RootKey::CurrentUser, kMessagesKey));
}

// Each row pairs a policy with the result of the question and the line printed for it. Policies
// travel as int and are cast back in the test.
void TestMessages::consoleAnswersByPolicy_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("answerLine");
    QTest::newRow("yes") << int(TConsoleAnswerPolicy::AnswerYes) << true << "  -> OK\n";
    QTest::newRow("no") << int(TConsoleAnswerPolicy::AnswerNo) << false << "  -> Cancel\n";
}

void TestMessages::consoleAnswersByPolicy()
{
    QFETCH(int, policy);
    QFETCH(bool, confirmed);
    QFETCH(QString, answerLine);
    // The stream has no name and disappears when it is closed, so nothing needs deleting.
    FILE* stream = std::tmpfile();
    QVERIFY(stream);
    ConsoleMessageService console(TConsoleAnswerPolicy(policy), stream);
    // The service is a local object. The earlier one has to be back before the first check that
    // can leave the function, or the global pointer would outlive it.
    IMessageService* previous = SetMessageService(&console);
    const bool result = ConfirmMsgFmt(2008, {QStringLiteral("/b/x.kvb")});
    // Yes/No questions of the dialog follow the same policy.
    const int dialog = DMMessageDlg(QStringLiteral("Go?"), 0, TDMMsgDlgType::Confirmation,
                                    {TDMMsgDlgBtn::Yes, TDMMsgDlgBtn::No}, false, {},
                                    TDMMsgDlgBtn::Yes, false, {}, {});
    SetMessageService(previous);

    QFile file;
    // Reading after writing on the same stream needs a repositioning call in between, and the text
    // starts at the beginning.
    std::rewind(stream);
    QVERIFY(file.open(stream, QIODevice::ReadOnly));
    const QString printed = QString::fromLocal8Bit(file.readAll());
    // Closing a QFile that was opened on an existing stream leaves that stream open, hence the
    // fclose that follows.
    file.close();
    std::fclose(stream);

    QCOMPARE(result, confirmed);
    QCOMPARE(dialog, confirmed ? int(mrYes) : int(mrNo));
    // Just the start is compared, because the output of the second question follows in the same
    // stream. The file name is indented by two spaces and the answer has a line of its own.
    QVERIFY2(
        printed.startsWith(
            QStringLiteral(
                "[2008] Hint: Are you sure you want to delete the following file?\n  /b/x.kvb\n") +
            answerLine),
        qPrintable(printed));
    QVERIFY(!printed.contains(QLatin1Char('\r')));
}

// Each row names a phrase that makes sense in a window but not in a terminal, such as "Click", and
// the ending the terminal text must have.
void TestMessages::terminalWording_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<MessageArgs>("args");
    QTest::addColumn<QString>("kept");    // a part of the text the terminal still shows
    QTest::addColumn<QString>("dropped"); // a part it leaves out
    QTest::addColumn<QString>("ending");  // how it ends
    QTest::newRow("buttons") << 10263 << MessageArgs{} << "already exists." << "Click" << "Replace it?";
    QTest::newRow("number once")
        << 10300 << MessageArgs{"/b/x.kvb"} << "\n\n/b/x.kvb" << "(Error" << "/b/x.kvb";
    QTest::newRow("restart") << 10267 << MessageArgs{"disk"} << "Error type: disk"
                             << "restart the program" << "kvb -v shows the technical details.";
    QTest::newRow("password") << 2768 << MessageArgs{} << "invalid!" << "enter the password"
                              << "--password-file.";
    QTest::newRow("question with names")
        << 10256 << MessageArgs{"Thunderbird", "Kavoren"} << "Files that are in use" << "CANCEL"
        << "Go on anyway?";
    QTest::newRow("scheduled task") << 10274 << MessageArgs{"/j/a.kvp"} << "/j/a.kvp"
                                    << "scheduled task" << "kvb run or in the timer.";
}

// Builds the text as a window would show it, then passes it through TerminalWording and compares
// the two.
void TestMessages::terminalWording()
{
    QFETCH(int, id);
    QFETCH(MessageArgs, args);
    QFETCH(QString, kept);
    QFETCH(QString, dropped);
    QFETCH(QString, ending);
    const QString window = FormatMessageText(GetString(uint16_t(id)), args, uint16_t(id));
    // Guards the row itself: if the window text lacked the phrase, its absence from the terminal
    // text would prove nothing.
    QVERIFY(window.contains(dropped));
    const QString terminal = TerminalWording(uint16_t(id), window);
    QVERIFY2(terminal.contains(kept) && !terminal.contains(dropped) && terminal.endsWith(ending),
             qPrintable(terminal));
    // Cutting out sentences can leave gaps. Three line feeds in a row would show as two blank
    // lines, so at most one is allowed.
    QVERIFY2(!terminal.contains(QLatin1Char('\r')) && !terminal.contains(QStringLiteral("\n\n\n")),
             qPrintable(terminal));
}

void TestMessages::consoleFailPolicyRaisesOnlyForQuestions()
{
    FILE* stream = std::tmpfile();
    QVERIFY(stream);
    ConsoleMessageService console(TConsoleAnswerPolicy::Fail, stream);
    IMessageService* previous = SetMessageService(&console);
    bool raised = false;
    try {
        // The error and the hint need no answer and have to pass under the Fail policy. If either
        // raised, the question would not be reached and the number in the exception would not be
        // 10305.
        ShowErrorMsg(4027);
        ShowHintMsgNoMore(10264, kSettingsKey, {}, {}, true);
        ConfirmMsg(10305);
    } catch (const EMessageNotAnswered& e) {
        raised = e.Id() == 10305;
    }
    // Placed after the catch block so that it runs whether or not the exception was raised.
    SetMessageService(previous);
    std::fclose(stream);
    QVERIFY(raised);
    // The console never ticks the box, even when the dialog starts ticked.
    QVERIFY(!KeyExists(RootKey::CurrentUser, kMessagesKey));
}

void TestMessages::defaultServiceIsConsoleAndCanBeRestored()
{
    IMessageService& before = GetMessageService();
    // A reference would make a failed cast throw; the pointer form gives null, which the check can
    // report.
    QVERIFY(dynamic_cast<ConsoleMessageService*>(&before));
    {
        ScriptedMessageService messages;
        // Compared by address, so this proves that the very object is active and not just one of
        // its type.
        QCOMPARE(&GetMessageService(), static_cast<IMessageService*>(&messages));
        {
            ScriptedMessageService inner;
            QCOMPARE(&GetMessageService(), static_cast<IMessageService*>(&inner));
        }
        // Services nest: the end of the inner one brings back the outer one, not the default.
        QCOMPARE(&GetMessageService(), static_cast<IMessageService*>(&messages));
    }
    QCOMPARE(&GetMessageService(), &before);
    // The default answers no: a question asked with nobody to see it does not go ahead.
    QVERIFY(!ConfirmMsg(10305));
}

QTEST_GUILESS_MAIN(TestMessages)
#include "TestMessages.moc"
