// The update panel of the main window against an HTTP server and an HTTP proxy run by the test
// on 127.0.0.1: what each kind of answer shows, what it does to the date of the last search, and
// the search through a proxy that wants a user name and password.

#include "app/TranslationTable.h"
#include "app/UpdateAssistant.h"
#include "common/OptionsStore.h"
#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "gui/update/UpdateAssistantFrame.h"
#include "gui/update/UpdateManager.h"
#include "platform/Registry.h"
#include "util/FixtureProfiles.h"
#include "util/GuiProgram.h"
#include "util/LocalHttp.h"
#include "util/RecordingDesktop.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// An upper limit in milliseconds. The waits end as soon as the signal or condition arrives, so the
// full minute passes only when a test fails.
constexpr int kWaitMs = 60000;
const QString kKey = TSettingsLocation::Kavoren().Key;
const QString kLastSearch = QStringLiteral("LastUpdateSearch");
// A last search long ago: the start-up offers a new one.
const double kLongAgo = DayNumberFromDate(QDateTime(QDate(2020, 1, 15), QTime(10, 0)));

// Built from the version text compiled into the program, so the expected values follow a new
// release without changes here.
TVersion RunningVersion()
{
    return TVersion(QStringLiteral(KAVOREN_VERSION_TEXT));
}

// The running version with its last non-zero part one lower and the parts after it raised.
QString OlderVersion()
{
    uint32_t parts[4] = {RunningVersion().Major, RunningVersion().Minor, RunningVersion().Release,
                         RunningVersion().Build};
    for (int i = 3; i >= 0; --i) {
        if (parts[i] == 0)
            continue;
        --parts[i];
        for (int j = i + 1; j < 4; ++j)
            parts[j] = 99;
        break;
    }
    return TVersion(parts[0], parts[1], parts[2], parts[3]).ToString();
}

QString NewerVersion()
{
    return TVersion(RunningVersion().Major + 1, 0, 0, 0).ToString();
}

// Uses the default locale, so the expected date follows the machine's settings and no fixed format
// is written into the tests.
QString ShortDate(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

// Adds typed access to the update manager and its panel. The references point into objects the
// program's manager holds, so they must not be kept beyond it.
struct Program : GuiProgram
{
    using GuiProgram::GuiProgram;

    TUpdateManager& Update() const
    {
        return *dynamic_cast<TUpdateManager*>(Manager->UpdateManager.get());
    }
    TUpdateAssistantFrame& Frame() const { return *Update().Frame; }
};

// Call it before the program starts: searchThroughProxy() relies on the options being read during
// start-up. The host is always the local machine, only the port differs.
void WriteProxyOptions(bool use, quint16 port, const QString& user, const QString& password)
{
    WriteBool(RootKey::CurrentUser, kKey, QStringLiteral("UseProxySettings"), use);
    WriteString(RootKey::CurrentUser, kKey, QStringLiteral("ProxyName"),
                QStringLiteral("127.0.0.1"));
    WriteInteger(RootKey::CurrentUser, kKey, QStringLiteral("ProxyPort"), port);
    WriteString(RootKey::CurrentUser, kKey, QStringLiteral("ProxyUsername"), user);
    WriteString(RootKey::CurrentUser, kKey, QStringLiteral("ProxyPassword"), password);
}

// Everything the program logs while it lives.
class LogCapture
{
public:
    // Qt takes a plain function as message handler, so Record() and the list of lines are static
    // and shared. Only one capture should live at a time; a second one would clear the lines of
    // the first.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&Record);
    }
    // Puts the earlier handler back, so that output after the test goes its usual way.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString All() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static void Record(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        s_lines.append(text);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Lets the test data hold whole routes in a column. It has to stand at global scope and before the
// first addColumn<THttpRoute>() or QFETCH of that type.
Q_DECLARE_METATYPE(THttpRoute)

class TestUpdateAssistant : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and, where a _data function
    // supplies rows, around each row. No row therefore sees the settings or messages of another.
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void startUpOfferSearchesAndRecordsTheDate();
    void panelButtons();
    void backAbandonsARunningSearch();
    void searchThroughProxy_data();
    void searchThroughProxy();
    void administratorsAddressReplacesTheMakers();
    void onlyWebAddressesAreAsked_data();
    void onlyWebAddressesAreAsked();

private:
    // Presses Search and waits for the end; false when it did not end.
    bool SearchAndWait(Program& p);
    double StoredLastSearch() const;

    // Held by pointers so that init() can build fresh ones for each row and cleanup() can end them
    // in a chosen order.
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<ScriptedMessageService> m_messages;
    std::unique_ptr<TRecordingDesktop> m_desktop;
};

void TestUpdateAssistant::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallRegistry(nullptr);
    // A mail client with profiles, so that the start-up has nothing to say but the offer.
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_messages = std::make_unique<ScriptedMessageService>();
    m_desktop = std::make_unique<TRecordingDesktop>();
}

void TestUpdateAssistant::cleanup()
{
    // Takes things down in the reverse order of init(); the environment goes last because the
    // others were set up on top of it.
    m_desktop.reset();
    m_messages.reset();
    InstallRegistry(nullptr);
    m_env.reset();
}

bool TestUpdateAssistant::SearchAndWait(Program& p)
{
    // The spy has to exist before the click, or an early signal would be lost.
    QSignalSpy finished(&p.Frame(), &TUpdateAssistantFrame::SearchFinished);
    p.Frame().updateSearchBt->click();
    // The window goes on while the request runs; one search at a time.
    if (!p.Frame().IsSearching() || p.Frame().updateSearchBt->isEnabled())
        return false;
    // wait() counts only signals that arrive during the wait. The search therefore has to report
    // through the event loop even when it is refused at once, as onlyWebAddressesAreAsked()
    // expects; a report from within click() fails in the check above.
    return finished.wait(kWaitMs);
}

double TestUpdateAssistant::StoredLastSearch() const
{
    return ReadFloat(RootKey::CurrentUser, kKey, kLastSearch, false, -1.0);
}

void TestUpdateAssistant::answers_data()
{
    // The body of the update information; %NEWER%, %SAME%, %OLDER% stand for versions beside
    // the running one, %TEXT% for the address of the description the server offers.
    QTest::addColumn<THttpRoute>("info");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<uint16_t>("message"); // 0: none
    QTest::addColumn<QString>("version");
    QTest::addColumn<QDate>("date");   // invalid: "-"
    QTest::addColumn<QString>("type"); // "-" or a string id's text
    QTest::addColumn<QString>("memo"); // %DESCRIPTION%: the description; %LATEST%: 4028
    QTest::addColumn<bool>("download");

    // The date that day number 0 stands for. A date line that cannot be read is expected to show
    // up as this day.
    const QDate day0 = DateFromDayNumber(0.0).date();
    const QDate march = QDate(2026, 3, 1);
    const QString minor = GetString(sidUpdateTypeMinor);
    const QString major = GetString(sidUpdateTypeMajor);
    // A route with just a body; everything else keeps the defaults of THttpRoute.
    const auto ok = [](const QByteArray& body) {
        THttpRoute route;
        route.Body = body;
        return route;
    };
    // Headers are given as raw lines, each with its own line end, as in "Location: /moved\r\n".
    const auto status = [](const QByteArray& code, const QByteArray& headers = {}) {
        THttpRoute route;
        route.Status = code;
        route.Headers = headers;
        return route;
    };

    // The full form of an answer: version, date, type, one further line and the address of the
    // description. The lines end in CR LF here and in a bare LF in the rows below; both have to be
    // read alike.
    QTest::newRow("newer, with description")
        << ok("%NEWER%\r\n01.03.2026\r\nMAJOR\r\nhttps://dl.example/\r\n%TEXT%\r\n") << true
        << uint16_t(0) << "%NEWER%" << march << major << "%DESCRIPTION%" << true;
    // Day and month without leading zeros give the same date as 01.03.2026. There is a description
    // address, yet the memo has to show the "latest version" text, since nothing newer is offered.
    QTest::newRow("same version") << ok("%SAME%\n1.3.2026\nMINOR\nx\n%TEXT%\n") << true
                                  << uint16_t(0) << "%SAME%" << march << minor << "%LATEST%"
                                  << false;
    QTest::newRow("older version") << ok("%OLDER%\n01.03.2026\nMAJOR\n") << true << uint16_t(0)
                                   << "%OLDER%" << march << major << "%LATEST%" << false;
    // Three lines are enough, even without a line end after the last one. With no description
    // address the memo stays empty, but the download is still offered.
    QTest::newRow("three lines, major in lower case")
        << ok("%NEWER%\n01.03.2026\nmajor") << true << uint16_t(0) << "%NEWER%" << march << major
        << "" << true;
    QTest::newRow("other word is minor")
        << ok("%NEWER%\n01.03.2026\nUrgent\n") << true << uint16_t(0) << "%NEWER%" << march << minor
        << "" << true;
    // The date falls back to day 0, and the rest of the answer still counts: no message, and the
    // download is enabled.
    QTest::newRow("date year first with dashes")
        << ok("%NEWER%\n2026-03-01\nMINOR\n") << true << uint16_t(0) << "%NEWER%" << day0 << minor
        << "" << true;
    // Text that is no version reads as 0.0.0.0. That is not newer than the running version, so the
    // result is "latest version" and not an error.
    QTest::newRow("abc as version") << ok("abc\n01.03.2026\nMINOR\n") << true << uint16_t(0)
                                    << "0.0.0.0" << march << minor << "%LATEST%" << false;
    QTest::newRow("byte-order mark and blanks")
        << ok("\xEF\xBB\xBF %NEWER% \n 01.03.2026 \n MAJOR \n") << true << uint16_t(0) << "%NEWER%"
        << march << major << "" << true;
    // The body of /info is empty in this row, so all shown values must come from /moved.
    QTest::newRow("one redirect is followed")
        << status("302 Found", "Location: /moved\r\n") << true << uint16_t(0) << "%NEWER%" << march
        << major << "%DESCRIPTION%" << true;
    // Resolved against /info on the same server, "description.txt" becomes /description.txt.
    QTest::newRow("description address relative to the information")
        << ok("%NEWER%\n01.03.2026\nMAJOR\nx\ndescription.txt\n") << true << uint16_t(0)
        << "%NEWER%" << march << major << "%DESCRIPTION%" << true;
    // No route is set up for /gone.txt. A failed description must not spoil the search: no message
    // appears, and the memo shows the address as the server wrote it.
    QTest::newRow("description that fails keeps its address")
        << ok("%NEWER%\n01.03.2026\nMAJOR\nx\n/gone.txt\n") << true << uint16_t(0) << "%NEWER%"
        << march << major << "/gone.txt" << true;
    QTest::newRow("description as a local file is not read")
        << ok("%NEWER%\n01.03.2026\nMAJOR\nx\nfile:///etc/passwd\n") << true << uint16_t(0)
        << "%NEWER%" << march << major << "file:///etc/passwd" << true;

    const QString none = QStringLiteral("-");
    // The failure rows share one outcome: a message, "-" in the three fields, an empty memo and no
    // download.
    auto failure = [&](const char* name, const THttpRoute& route, bool up, uint16_t id) {
        QTest::newRow(name) << route << up << id << none << QDate() << none << "" << false;
    };
    failure("no connection", ok("%NEWER%\n"), false, 4026);
    failure("404", status("404 Not Found"), true, 4026);
    failure("server error", status("500 Internal Server Error"), true, 4026);
    // /info points to itself, so following redirects without a limit would never end.
    failure("redirect loop", status("302 Found", "Location: /info\r\n"), true, 4026);
    // 200 * 1024 is 204800 bytes. Without an announced length the size can be noticed only while
    // the data comes in; the row after it announces the same size beforehand. Both have to end in
    // the same message.
    THttpRoute huge = ok(QByteArray(200 * 1024, '1'));
    huge.SendLength = false;
    failure("huge body without length", huge, true, 4026);
    failure("huge body with length", ok(QByteArray(200 * 1024, '1')), true, 4026);
    THttpRoute silent;
    silent.Silent = true;
    failure("server that never answers", silent, true, 4026);
    // From here an answer did arrive but has no usable content, which gives 4027; the rows above,
    // with no acceptable answer at all, give 4026.
    failure("binary body", ok(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452")), true, 4027);
    failure("empty body", ok(""), true, 4027);
}

void TestUpdateAssistant::answers()
{
    QFETCH(THttpRoute, info);
    QFETCH(bool, serverUp);
    QFETCH(uint16_t, message);
    QFETCH(QString, version);
    QFETCH(QDate, date);
    QFETCH(QString, type);
    QFETCH(QString, memo);
    QFETCH(bool, download);

    // Plain text: markup in it is shown as it stands.
    const QString description = QStringLiteral("What is new:\n<b>faster</b> & <i>safer</i>\n");
    // Started before the placeholders are filled, as %TEXT% needs the server's address, and
    // declared before the program so that it outlives the search.
    TLocalHttpServer server;
    // Takes the text by value because replace() changes it in place. The same function fills the
    // bodies sent and the values expected, so both sides name the same versions.
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("%NEWER%"), NewerVersion())
            .replace(QStringLiteral("%SAME%"), RunningVersion().ToString())
            .replace(QStringLiteral("%OLDER%"), OlderVersion())
            .replace(QStringLiteral("%TEXT%"), server.Url(QStringLiteral("/description.txt")))
            .replace(QStringLiteral("%DESCRIPTION%"), description)
            .replace(QStringLiteral("%LATEST%"), GetString(sidLatestVersionInstalled));
    };
    // Latin-1 maps each byte to one character and back, so the byte-order mark and the binary body
    // arrive unchanged. UTF-8 would alter them.
    info.Body = fill(QString::fromLatin1(info.Body)).toLatin1();
    server.Routes.insert(QStringLiteral("/info"), info);
    THttpRoute moved;
    moved.Body = fill(QStringLiteral("%NEWER%\n01.03.2026\nMAJOR\nx\n%TEXT%\n")).toLatin1();
    server.Routes.insert(QStringLiteral("/moved"), moved);
    THttpRoute text;
    text.Body = description.toUtf8();
    server.Routes.insert(QStringLiteral("/description.txt"), text);

    // Has to be stored before Run(), which decides by it whether to offer a search. It is also the
    // value that must still be there after a failed one.
    WriteFloat(RootKey::CurrentUser, kKey, kLastSearch, kLongAgo);
    Program p;
    m_messages->setNextAnswer(mrCancel); // not now: the test presses Search itself
    p.Manager->Run();
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidAskUpdateSearch});
    // Forgets the offer, so that the check below sees just the messages of the search.
    m_messages->clear();

    // Set after Run(), because start-up puts the configured address into this field.
    // ClosedLocalPort() supplies the port for the row without a connection.
    p.Update().Assistant->InfoAddress =
        serverUp ? server.Url(QStringLiteral("/info"))
                 : QStringLiteral("http://127.0.0.1:%1/info").arg(ClosedLocalPort());
    // Shortened for the silent server alone; the other rows keep the normal limit and cannot fail
    // on a slow machine because of it.
    if (info.Silent)
        p.Update().Assistant->TimeoutMs = 300;
    p.Update().Show();
    QVERIFY(p.Main.UpdatePanel()->isVisible());
    QVERIFY(SearchAndWait(p));

    TUpdateAssistantFrame& f = p.Frame();
    // The whole list is compared, so an additional message fails as well as a missing one.
    QCOMPARE(m_messages->shownIds(), message ? QList<uint16_t>{message} : QList<uint16_t>{});
    QCOMPARE(f.CurrentVersionLb->text(), RunningVersion().ToString());
    QCOMPARE(f.ServerVersionLb->text(), fill(version));
    QCOMPARE(f.ServerVersionDateLb->text(), date.isValid() ? ShortDate(date) : QStringLiteral("-"));
    QCOMPARE(f.UpdateTypeLb->text(), type);
    QCOMPARE(f.UpdateInfoMemo->toPlainText(), fill(memo));
    QCOMPARE(f.updateDownloadBt->isEnabled(), download);
    // A failed search greys the result fields out as well as clearing them.
    QCOMPARE(f.ServerVersionLb->isEnabled(), message == 0);
    QCOMPARE(f.UpdateInfoMemo->isEnabled(), message == 0);
    // Whatever the outcome, another search must be possible.
    QVERIFY(f.updateSearchBt->isEnabled());

    // Only an answer that could be read counts as the last search.
    if (message == 0)
        QCOMPARE(DaysBetween(DateFromDayNumber(StoredLastSearch()), QDateTime::currentDateTime()),
                 0);
    else
        QCOMPARE(StoredLastSearch(), kLongAgo);
    // Compares two truth values, so it checks both directions: zero days after a readable answer,
    // and more than zero after a failure.
    QCOMPARE(p.Update().DaysSinceLastSearch() == 0, message == 0);

    if (download) {
        f.updateDownloadBt->click();
        QCOMPARE(m_desktop->Opened, QStringList{p.Manager->CustomerPageURL});
    }
}

void TestUpdateAssistant::startUpOfferSearchesAndRecordsTheDate()
{
    TLocalHttpServer server;
    THttpRoute info;
    info.Body = (NewerVersion() + QStringLiteral("\n01.03.2026\nMAJOR\n")).toLatin1();
    server.Routes.insert(QStringLiteral("/info"), info);
    // The address has to come from the settings here, since the search starts within Run(), before
    // the test could change the assistant.
    WriteString(RootKey::CurrentUser, kKey, QStringLiteral("UpdateInfoURL"),
                server.Url(QStringLiteral("/info")));
    WriteFloat(RootKey::CurrentUser, kKey, kLastSearch, kLongAgo);

    Program p;
    // The answer is queued before Run() because the question is asked during it.
    m_messages->setNextAnswer(mrOk);
    p.Manager->Run();
    const TMessageRequest offer = m_messages->lastRequest();
    QCOMPARE(offer.Id, sidAskUpdateSearch);
    QVERIFY(offer.Text.contains(QString::number(p.Update().DaysSinceLastSearch())));
    QVERIFY(p.Main.UpdatePanel()->isVisible());
    // Still searching when Run() returns, so the end is yet to come and the spy below is in time
    // for it.
    QVERIFY(p.Frame().IsSearching());
    QSignalSpy finished(&p.Frame(), &TUpdateAssistantFrame::SearchFinished);
    QVERIFY(finished.wait(kWaitMs));
    // The signal's first argument tells whether the search succeeded.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(p.Frame().ServerVersionLb->text(), NewerVersion());
    // The answer has three lines and names no description, so one request is all the server may
    // see.
    QCOMPARE(server.Requests, QStringList{QStringLiteral("GET /info")});
    QCOMPARE(p.Update().DaysSinceLastSearch(), 0);
    QCOMPARE(DaysBetween(DateFromDayNumber(StoredLastSearch()), QDateTime::currentDateTime()), 0);
}

void TestUpdateAssistant::panelButtons()
{
    // The first start records itself: no offer, and the value is there afterwards.
    Program p;
    p.Manager->Run();
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(DaysBetween(DateFromDayNumber(StoredLastSearch()), QDateTime::currentDateTime()), 0);

    // Every text of the panel's table reached its component.
    TUpdateAssistantFrame& f = p.Frame();
    // Reads the text as a property, which works for labels and buttons alike without knowing the
    // class. An entry whose component is missing is reported by name.
    for (const TTranslationEntry& entry : UpdateAssistantFrameTexts()) {
        QObject* component = f.findChild<QObject*>(entry.Component);
        QVERIFY2(component, qPrintable(entry.Component));
        const QString shown = component->property("text").toString();
        QCOMPARE(shown, GetString(entry.Id));
    }
    QCOMPARE(p.Update().BackBt->text(), GetString(sidBack));
    QCOMPARE(p.Update().HelpBt->text(), GetString(sidHelp));

    p.Main.MenuAction(TMenuItem::ExtrasUpdate)->trigger();
    QVERIFY(p.Main.UpdatePanel()->isVisible());
    // Before any search the panel shows "-" and offers no download.
    QCOMPARE(f.ServerVersionLb->text(), QStringLiteral("-"));
    QVERIFY(!f.updateDownloadBt->isEnabled());
    p.Update().HelpBt->click();
    // The topic is the help file's path followed by "::/" and the page.
    QCOMPARE(m_desktop->HelpTopics,
             QStringList{p.Manager->HelpFile + QStringLiteral("::/updateAssistant.html")});
    p.Update().BackBt->click();
    QVERIFY(!p.Main.UpdatePanel()->isVisible());
    QVERIFY(p.Main.MainPanel()->isVisible());
}

void TestUpdateAssistant::backAbandonsARunningSearch()
{
    TLocalHttpServer server;
    THttpRoute silent;
    // The request stays open with no answer, so only Back can end the search while the test looks
    // at it.
    silent.Silent = true;
    server.Routes.insert(QStringLiteral("/info"), silent);
    THttpRoute answer;
    answer.Body = (NewerVersion() + QStringLiteral("\n01.03.2026\nMAJOR\n")).toLatin1();
    server.Routes.insert(QStringLiteral("/answer"), answer);
    Program p;
    p.Manager->Run();
    p.Update().Assistant->InfoAddress = server.Url(QStringLiteral("/info"));
    p.Update().Show();
    // Watches both searches of this test; SearchAndWait() uses a spy of its own for the second
    // one.
    QSignalSpy finished(&p.Frame(), &TUpdateAssistantFrame::SearchFinished);
    p.Frame().updateSearchBt->click();
    // Waits until the request has reached the server, so that a running request is given up and
    // not one still waiting to be sent.
    QTRY_COMPARE_WITH_TIMEOUT(server.Requests.size(), 1, kWaitMs);

    // The menu opens the panel again: the search goes on.
    p.Main.MenuAction(TMenuItem::ExtrasUpdate)->trigger();
    QVERIFY(p.Frame().IsSearching());
    QVERIFY(!p.Frame().updateSearchBt->isEnabled());
    // Back gives it up.
    p.Update().BackBt->click();
    // Checked on the assistant and on the panel: the request itself has to stop, and the button
    // has to be usable again.
    QVERIFY(!p.Update().Assistant->IsRunning());
    QVERIFY(!p.Frame().IsSearching());
    QVERIFY(p.Frame().updateSearchBt->isEnabled());

    // The next search gets its own answer; the abandoned one never reports.
    p.Update().Assistant->InfoAddress = server.Url(QStringLiteral("/answer"));
    p.Update().Show();
    QVERIFY(SearchAndWait(p));
    // One signal for two searches. A late report from the abandoned one would make it two, and a
    // message about it would show in the count below.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(p.Frame().ServerVersionLb->text(), NewerVersion());
}

void TestUpdateAssistant::searchThroughProxy_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("found");
    // The password contains '#' and ':' on purpose. Basic authentication joins name and password
    // with a colon and splits at the first one, so a colon in the password has to survive.
    QTest::newRow("right password") << "s3cr#t:pw" << true;
    QTest::newRow("wrong password") << "guessed-pw" << false;
}

void TestUpdateAssistant::searchThroughProxy()
{
    QFETCH(QString, password);
    QFETCH(bool, found);

    TLocalHttpServer server;
    THttpRoute info;
    // The description's address is the fifth line, so a successful search makes two requests, and
    // both have to use the proxy.
    info.Body = (NewerVersion() + QStringLiteral("\n01.03.2026\nMAJOR\nx\n") +
                 server.Url(QStringLiteral("/description.txt")))
                    .toLatin1();
    server.Routes.insert(QStringLiteral("/info"), info);
    THttpRoute text;
    text.Body = "through the proxy";
    server.Routes.insert(QStringLiteral("/description.txt"), text);
    TLocalHttpProxy proxy(QStringLiteral("mia"), QStringLiteral("s3cr#t:pw"));
    // The proxy accepts one fixed pair; the program gets the password of the row.
    WriteProxyOptions(true, proxy.Port(), QStringLiteral("mia"), password);
    WriteString(RootKey::CurrentUser, kKey, QStringLiteral("UpdateInfoURL"),
                server.Url(QStringLiteral("/info")));

    // Installed before the program is created, so that lines written during start-up are checked
    // too.
    LogCapture log;
    Program p;
    p.Manager->Run();
    p.Update().Show();
    QVERIFY(SearchAndWait(p));

    // Always built from the right password. In the other row this header must therefore never
    // appear.
    const QString expected =
        QStringLiteral("Basic ") + QStringLiteral("mia:s3cr#t:pw").toUtf8().toBase64();
    if (found) {
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(p.Frame().UpdateInfoMemo->toPlainText(), QStringLiteral("through the proxy"));
        // A proxy is asked with the full address, not just the path. The list also fixes the
        // order: information first, description second.
        QCOMPARE(
            proxy.Forwarded,
            QStringList({QStringLiteral("GET ") + server.Url(QStringLiteral("/info")),
                         QStringLiteral("GET ") + server.Url(QStringLiteral("/description.txt"))}));
        QVERIFY(proxy.Authorizations.contains(expected));
        // Both requests reached the server, and only through the proxy.
        QCOMPARE(server.Requests.size(), 2);
    } else {
        // A refused login counts as an unreachable server, and nothing may get through to the real
        // one.
        QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidUpdateServerUnreachable});
        QVERIFY(proxy.Forwarded.isEmpty());
        QVERIFY(server.Requests.isEmpty());
        QVERIFY(!proxy.Authorizations.contains(expected));
    }
    // Holds for both rows: credentials were sent, and the failed row did not fail for lack of
    // them.
    QVERIFY(!proxy.Authorizations.isEmpty());
    // Looks for the password of the row, so neither an accepted nor a rejected one may be logged.
    QVERIFY2(!log.All().contains(password), qPrintable(log.All()));
}

void TestUpdateAssistant::administratorsAddressReplacesTheMakers()
{
    {
        // The inner block ends the first program before the setting is written; the second one
        // then reads it at its own start. Without a setting the built-in address applies and no
        // proxy is used.
        Program p;
        p.Manager->Run();
        QCOMPARE(p.Update().Assistant->InfoAddress, GetString(sidUpdateInfoURL));
        QVERIFY(!p.Update().Assistant->UseProxy);
    }
    // The blanks around the address are part of the test: they have to be gone in InfoAddress.
    WriteString(RootKey::CurrentUser, kKey, QStringLiteral("UpdateInfoURL"),
                QStringLiteral(" http://updates.intranet.example/kavoren.txt "));
    Program p;
    p.Manager->Run();
    QCOMPARE(p.Update().Assistant->InfoAddress,
             QStringLiteral("http://updates.intranet.example/kavoren.txt"));
}

void TestUpdateAssistant::onlyWebAddressesAreAsked_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("local path") << QStringLiteral("/etc/hostname");
    QTest::newRow("file address") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("empty") << QString();
    // Three slashes leave the host part empty, so the scheme alone must not be enough to accept an
    // address.
    QTest::newRow("no host") << QStringLiteral("http:///updateinfo.txt");
}

void TestUpdateAssistant::onlyWebAddressesAreAsked()
{
    QFETCH(QString, address);
    Program p;
    p.Manager->Run();
    // Put in directly after start-up, so the address is judged when the search runs and not just
    // when the settings are read.
    p.Update().Assistant->InfoAddress = address;
    p.Update().Show();
    // Even a refused address has to go through the normal course: the panel is searching after the
    // click and reports its end later.
    QVERIFY(SearchAndWait(p));
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidUpdateServerUnreachable});
    // The message is that of an unreachable server, and nothing read from a local file may appear
    // in the panel.
    QCOMPARE(p.Frame().ServerVersionLb->text(), QStringLiteral("-"));
}

QTEST_MAIN(TestUpdateAssistant)
#include "TestUpdateAssistant.moc"
