// kvb's everyday switches: version and help, the category list, -q, a password on standard
// input, and automatic runs that meet in one second.

#include "cli/KvbTool.h"
#include "cli/ProgressLine.h"
#include "common/ConsoleMessageService.h"
#include "format/ZipArchive.h"
#include "util/FakeClock.h"
#include "util/FixtureProfiles.h"
#include "util/KvbRun.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <QElapsedTimer>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A failed open is not reported. In questionsOnATerminalAreAsked it would show as a missing backup
// file, so the run without a terminal would have nothing to ask about.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Runs kvb in process with input as its standard input.
TKvbResult KvbWithInput(const QStringList& args, const QByteArray& input)
{
    // File descriptor 0 is swapped for the read end of a pipe during the run and put back
    // afterwards. This works because kvb runs in this same process and reads the same descriptor.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    // The whole input goes into the pipe before anything reads from it, so it has to fit in the
    // pipe's buffer; a larger one would block here. The tests pass a few bytes.
    const ssize_t written = write(pipeFds[1], input.constData(), size_t(input.size()));
    // With the write end closed, kvb meets the end of input after the last byte, or at once when
    // input is empty. Left open, it would make a read past the data wait forever.
    close(pipeFds[1]);
    const int savedStdin = dup(0);
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    // kvb runs only if the pipe took the whole input; a shortened password would test something
    // else.
    TKvbResult result = written == input.size() ? RunKvbInProcess(args) : TKvbResult{};
    dup2(savedStdin, 0);
    close(savedStdin);
    // stdin remembers that it reached the end of input. Without this the next call in the same
    // process could see an end of file before reading its own pipe.
    clearerr(stdin);
    return result;
}

// The id of the default profile (the real fixture), as kvb profiles names it.
QString DefaultProfileId()
{
    // Output that does not parse gives an empty array, so the loop finds nothing and the result is
    // an empty string, the same as when no profile is marked as default.
    const TKvbResult result = RunKvbInProcess({"profiles", "--json"});
    for (const QJsonValue& p : QJsonDocument::fromJson(result.Out.toUtf8())
                                   .object()[QStringLiteral("profiles")]
                                   .toArray())
        if (p[QStringLiteral("default")].toBool())
            return p[QStringLiteral("id")].toString();
    return QString();
}

// kvb run on a pseudo-terminal (this program again, as kvb): the answer is typed when the
// question's "[y/N]" shows. Returns the exit code and everything the terminal showed.
struct TTerminalRun
{
    // Stays -1 when the fork fails, and is also -1 when the child ends by a signal rather than by
    // exiting.
    int Code = -1;
    QByteArray Shown;
};

// Starts this program a second time on a new pseudo-terminal; main sees the environment variable
// and acts as kvb. The parent collects what the terminal shows, types the answer once, and then
// waits for the exit code.
TTerminalRun RunOnTerminal(const QStringList& args, const QByteArray& answer)
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    // Set before the fork so that the child inherits it. Arguments are joined by newlines and
    // split again in main: {"test", "a.kvb"} travels as "test\na.kvb". No argument may contain a
    // newline, and the list must not be empty, since main takes an empty value for a normal test
    // run.
    qputenv("KAVOREN_KVB_TERMINAL_CHILD", args.join(QLatin1Char('\n')).toLocal8Bit());
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error; the parent gets the
    // other end in terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Only the program's own path is passed, as the arguments travel in the environment. If
        // exec fails, _exit leaves at once, without flushing the parent's copied output buffers or
        // running its exit handlers.
        execl(self.constData(), self.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The child has its own copy by now. Clearing it ahead of the check for a failed fork keeps
    // the parent's environment as it was in that case too.
    qunsetenv("KAVOREN_KVB_TERMINAL_CHILD");
    TTerminalRun run;
    if (pid < 0)
        return run;
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        // poll waits at most 200 ms, so the loop looks at the clock again even while the child
        // prints nothing.
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 200) > 0) {
            char buffer[4096];
            // On Linux, reading after the child has closed its side gives an error (EIO) rather
            // than a count of 0, so both end the loop.
            const ssize_t count = read(terminal, buffer, sizeof buffer);
            if (count <= 0)
                break; // the child has closed the terminal
            run.Shown.append(buffer, count);
        }
        // The search covers everything shown so far, because the question can arrive split over
        // two reads, such as "[y/" and then "N]". The text stays in Shown, so answered is what
        // keeps the reply from being typed again on the next pass.
        if (!answered && run.Shown.contains("[y/N]")) {
            answered = write(terminal, answer.constData(), size_t(answer.size())) == answer.size();
        }
    }
    int status = 0;
    // The child is collected before the terminal is closed: closing this end sends a hangup to the
    // processes on the terminal, which could end kvb before it returns its own code.
    waitpid(pid, &status, 0);
    close(terminal);
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Ids the category list must not contain on the system these tests run on;
// categoriesListsWhatThisSystemHas checks them one by one and also tries to back one up.
const QStringList kWindowsCategories = {"Common_WinContacts", "Common_IEFavorites",
                                        "Common_IECookieSettings", "Common_IESiteSettings"};

} // namespace

// init gives each test function and data row its own home folder with fixture profiles. Most tests
// run kvb inside this process and compare its exit code, stdout and stderr; KvbWithInput adds a
// standard input, and RunOnTerminal starts a real child for what depends on a terminal. That child
// is this same program, which is why the file has its own main. The exit codes expected are 0 for
// success, 1 for failure, 2 for a wrong command line and 3 for a backup finished with a warning.
class TestKvbSwitches : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionAndHelp_data();
    void versionAndHelp();
    void categoriesListsWhatThisSystemHas();
    void quietPrintsOnlyResultsAndErrors();
    void passwordFromStandardInput();
    void automaticRunsInOneSecondKeepBothBackups();
    void jsonResultsAndErrors();
    void progressOnATerminalOnly();
    void progressAsJsonLines();
    void progressText_data();
    void progressText();
    void messageDuringProgress_data();
    void messageDuringProgress();
    void questionsOnATerminalAreAsked_data();
    void questionsOnATerminalAreAsked();

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    // Ends in a slash, because the tests append file names to it directly.
    QString m_target;
};

void TestKvbSwitches::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    // The tests restore into the profile called second, which keeps the restored data out of the
    // default profile.
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_target = m_env->Home() + QStringLiteral("backups/");
}

void TestKvbSwitches::cleanup()
{
    m_env.reset();
}

void TestKvbSwitches::versionAndHelp_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Text that stdout has to contain when code is 0. The failing row leaves it empty, since its
    // message is looked for on stderr.
    QTest::addColumn<QString>("printed");
    // The version macro is a string literal joined at compile time, so the row follows the version
    // the program is built with.
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("kvb " KAVOREN_VERSION_TEXT "\n");
    QTest::newRow("help") << QStringList{"help"} << 0 << QStringLiteral("categories ");
    QTest::newRow("help backup") << QStringList{"help", "backup"} << 0
                                 << QStringLiteral("Usage: kvb backup");
    QTest::newRow("help categories")
        << QStringList{"help", "categories"} << 0 << QStringLiteral("--profile");
    QTest::newRow("quiet in a command's help")
        << QStringList{"help", "test"} << 0 << QStringLiteral("--quiet");
    QTest::newRow("help of no command") << QStringList{"help", "frob"} << 2 << QString();
}

void TestKvbSwitches::versionAndHelp()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, printed);
    const TKvbResult result = RunKvbInProcess(args);
    QCOMPARE(result.Code, code);
    // Help goes to stdout, while a refusal goes to stderr and has to name the word that was not
    // understood.
    if (code == 0)
        QVERIFY2(result.Out.contains(printed), qPrintable(result.Out));
    else
        QVERIFY2(result.Err.contains(QStringLiteral("frob")), qPrintable(result.Err));
}

void TestKvbSwitches::categoriesListsWhatThisSystemHas()
{
    // Asking with a profile is what makes hasData meaningful; the ids gathered here are then
    // compared with the plain list.
    const TKvbResult json =
        RunKvbInProcess({"categories", "--json", "--profile", DefaultProfileId()});
    QCOMPARE(json.Code, 0);
    QStringList ids;
    QMap<QString, bool> hasData;
    for (const QJsonValue& c : QJsonDocument::fromJson(json.Out.toUtf8())
                                   .object()[QStringLiteral("categories")]
                                   .toArray()) {
        const QString id = c[QStringLiteral("id")].toString();
        ids.append(id);
        hasData[id] = c[QStringLiteral("hasData")].toBool();
        QVERIFY(!c[QStringLiteral("name")].toString().isEmpty());
    }
    QVERIFY2(ids.contains(QStringLiteral("TB_Addressbooks")), qPrintable(json.Out));
    // value() gives false for an id that is not in the map, so this passes only if the category is
    // listed and has data.
    QVERIFY(hasData.value(QStringLiteral("TB_Addressbooks")));
    for (const QString& windows : kWindowsCategories)
        QVERIFY2(!ids.contains(windows), qPrintable(windows));

    // The plain list names the same ids; without --profile it says nothing about data.
    const TKvbResult plain = RunKvbInProcess({"categories"});
    QCOMPARE(plain.Code, 0);
    // Checks one direction: ids from the JSON list have to appear somewhere in the plain text,
    // whose layout is left open.
    for (const QString& id : ids)
        QVERIFY2(plain.Out.contains(id), qPrintable(id));
    QVERIFY(!plain.Out.contains(QStringLiteral("(no data)")));

    // What is not offered is refused, by id and by number.
    const TKvbResult windows = RunKvbInProcess(
        {"backup", "--to", m_target, "--name", "w", "--categories", "common_iefavorites"});
    // The id is typed in lower case, and the message has to quote it as typed and point to the
    // command that lists the valid ones. The code is 2, for a wrong command line, and no file may
    // be left behind.
    QCOMPARE(windows.Code, 2);
    QVERIFY2(windows.Err.contains(QStringLiteral("\"common_iefavorites\"")) &&
                 windows.Err.contains(QStringLiteral("kvb categories")),
             qPrintable(windows.Err));
    QVERIFY(!QFile::exists(m_target + QStringLiteral("w.kvb")));
}

void TestKvbSwitches::quietPrintsOnlyResultsAndErrors()
{
    // A category without data in the profile: a warning and exit 3 either way.
    QString empty;
    const QString profile = DefaultProfileId();
    const TKvbResult list = RunKvbInProcess({"categories", "--json", "--profile", profile});
    for (const QJsonValue& c : QJsonDocument::fromJson(list.Out.toUtf8())
                                   .object()[QStringLiteral("categories")]
                                   .toArray())
        if (!c[QStringLiteral("hasData")].toBool() && empty.isEmpty())
            empty = c[QStringLiteral("id")].toString();
    // The fixture must have a category without data. With empty left blank the list below would
    // end in a bare comma and the warning would not be put to the test.
    QVERIFY2(!empty.isEmpty(), qPrintable(list.Out));
    // One category with data and one without: the backup has something to store and still has a
    // reason to warn.
    const QString categories = QStringLiteral("TB_Addressbooks,") + empty;

    // The same backup without -q comes first, to show that the warning and the summary do appear;
    // otherwise an empty stderr in the quiet run would prove nothing.
    const TKvbResult loud = RunKvbInProcess({"backup", "--profile", profile, "--to", m_target,
                                             "--name", "loud", "--categories", categories});
    QCOMPARE(loud.Code, 3);
    QVERIFY2(loud.Err.contains(QStringLiteral("warning")), qPrintable(loud.Err));
    QVERIFY2(loud.Err.contains(QStringLiteral(" entries in ")), qPrintable(loud.Err));

    const TKvbResult quiet =
        RunKvbInProcess({"backup", "-q", "--profile", profile, "--to", m_target, "--name", "quiet",
                         "--categories", categories});
    // -q hides the warning but not its exit code, so a script can still tell 3 from 0.
    QCOMPARE(quiet.Code, 3);
    QCOMPARE(quiet.Err, QString());
    // The path of the new backup is the one thing left on stdout, ready for a script to read.
    QCOMPARE(quiet.Out.trimmed(), m_target + QStringLiteral("quiet.kvb"));
    // A restore's questions answered by --yes do not show either.
    const TKvbResult restore = RunKvbInProcess(
        {"restore", "-q", m_target + QStringLiteral("quiet.kvb"), "--profile", "second", "--yes"});
    QCOMPARE(restore.Code, 0);
    QCOMPARE(restore.Err, QString());

    // Errors still show.
    const TKvbResult failed =
        RunKvbInProcess({"info", "-q", m_env->Home() + QStringLiteral("none.kvb")});
    QCOMPARE(failed.Code, 1);
    QVERIFY(!failed.Err.isEmpty());

    // The figures of the summary, as JSON, are the file's.
    const TKvbResult json =
        RunKvbInProcess({"backup", "-q", "--profile", profile, "--to", m_target, "--name",
                         "figures", "--categories", "TB_Addressbooks", "--json"});
    // This backup leaves out the empty category, so the code is 0 here and not 3.
    QCOMPARE(json.Code, 0);
    const QJsonObject result = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    QCOMPARE(result[QStringLiteral("size")].toInteger(),
             QFileInfo(m_target + QStringLiteral("figures.kvb")).size());
    // Counts the entries by opening the backup as a ZIP archive, independently of what kvb
    // reports.
    TZipReader reader;
    reader.Open(m_target + QStringLiteral("figures.kvb"));
    // A missing "entries" value would read as 0 and match a reader that found nothing, so the
    // count has to be above 0 first.
    QVERIFY(reader.EntryCount() > 0);
    QCOMPARE(result[QStringLiteral("entries")].toInteger(), reader.EntryCount());
    // The time taken differs from run to run, so the test asks only that it is not negative.
    QVERIFY(result[QStringLiteral("seconds")].toDouble() >= 0);
}

// With "-" the password is read from standard input. The three checks separate the outcomes: the
// right password gives 0, a wrong one 1 because the backup cannot be verified, and an input
// without any password 2, as a wrong use of the command.
void TestKvbSwitches::passwordFromStandardInput()
{
    const TKvbResult backup =
        KvbWithInput({"backup", "--to", m_target, "--name", "p", "--categories", "TB_Addressbooks",
                      "--password-file", "-"},
                     "s3cret\n");
    QCOMPARE(backup.Code, 0);
    const QString path = m_target + QStringLiteral("p.kvb");
    QCOMPARE(KvbWithInput({"test", path, "--password-file", "-"}, "s3cret\n").Code, 0);
    QCOMPARE(KvbWithInput({"test", path, "--password-file", "-"}, "other\n").Code, 1);
    QCOMPARE(KvbWithInput({"test", path, "--password-file", "-"}, "").Code, 2);
}

void TestKvbSwitches::automaticRunsInOneSecondKeepBothBackups()
{
    const QString job = m_env->Home() + QStringLiteral("nightly.kvp");
    QCOMPARE(RunKvbInProcess({"params", job, "--to", m_target, "--name", "Nightly", "--categories",
                              "TB_Addressbooks"})
                 .Code,
             0);
    // Holds the time still for the runs below, so all three backups want the same name. It has to
    // stay in scope until the loop is done.
    TFakeClock clock;
    QStringList written;
    for (int run = 0; run < 3; ++run) {
        const TKvbResult result = RunKvbInProcess({"run", job});
        QCOMPARE(result.Code, 0);
        // stdout holds the full path; only the file name is compared, as the folder differs
        // between scratch homes.
        written.append(QFileInfo(result.Out.trimmed()).fileName());
    }
    // The first run takes the plain name, the second finds it in use and adds " (2)", the third
    // adds " (3)".
    QCOMPARE(written,
             (QStringList{"Nightly 2024-03-09_14-05-06.kvb", "Nightly 2024-03-09_14-05-06 (2).kvb",
                          "Nightly 2024-03-09_14-05-06 (3).kvb"}));
    // Distinct names are not enough: the three files also have to pass kvb's own test, so no run
    // damaged the backup of another.
    for (const QString& name : written)
        QCOMPARE(RunKvbInProcess({"test", m_target + name}).Code, 0);
}

// Every command that takes --json prints exactly one JSON document on stdout, its result or,
// on failure, {"error": {"id", "message"}}.
void TestKvbSwitches::jsonResultsAndErrors()
{
    const QString home = m_env->Home();
    const QString backup = m_target + QStringLiteral("b.kvb");
    const QString params = home + QStringLiteral("job.kvp");
    struct Case
    {
        QStringList Args;
        int Code;
        QString Key;      // a key of the result, or "error"
        // -1 skips the check of the error. In the failing rows 0 stands for an error without a
        // message number, which is also what toInt gives when the id is absent.
        int ErrorId = -1; // the error's id where one is expected
    };
    // The order matters. The first row writes b.kvb, which the info, list, test, comment and
    // restore rows read, and the params row writes the job file that the run row starts.
    const Case cases[] = {
        {{"backup", "--to", m_target, "--name", "b", "--categories", "TB_Addressbooks"}, 0, "file"},
        {{"profiles"}, 0, "profiles"},
        {{"categories"}, 0, "categories"},
        {{"info", backup}, 0, "file"},
        {{"list", backup}, 0, "categories"},
        {{"test", backup}, 0, "damaged"},
        {{"comment", backup, "weekly"}, 0, "comment"},
        {{"params", params, "--to", m_target, "--categories", "TB_Addressbooks"}, 0, "file"},
        {{"run", params}, 0, "removed"},
        {{"restore", backup, "--profile", "second", "--yes"}, 0, "categories"},
        // Failures: a numbered message, the command line's own words, a wrong option.
        {{"info", home + QStringLiteral("none.kvb")}, 1, "error", 10300},
        {{"backup", "--to", m_target, "--categories", "nope"}, 2, "error", 0},
        {{"test", backup, "--frob"}, 2, "error", 0},
        {{"restore", backup, "--profile", "nobody", "--yes"}, 1, "error", 0},
    };
    for (const Case& c : cases) {
        const TKvbResult result = RunKvbInProcess(c.Args + QStringList{"--json"});
        // Command, stdout and stderr in one text, so that a failure in the loop shows which row it
        // was and what kvb said.
        const QString what = c.Args.join(' ') + QStringLiteral(" -> ") + result.Out + result.Err;
        QVERIFY2(result.Code == c.Code, qPrintable(what));
        QJsonParseError error;
        // fromJson reports an error for text after the first document, so this also catches a
        // second document or a stray note on stdout. After an error the object is empty.
        const QJsonObject object = QJsonDocument::fromJson(result.Out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(what));
        QVERIFY2(object.contains(c.Key), qPrintable(what));
        if (c.ErrorId >= 0) {
            const QJsonObject e = object[QStringLiteral("error")].toObject();
            QCOMPARE(e[QStringLiteral("id")].toInt(), c.ErrorId);
            const QString message = e[QStringLiteral("message")].toString();
            // In JSON the message stands by itself: no error number in brackets, no carriage
            // return and no program name in front, since the id has its own field.
            QVERIFY2(!message.isEmpty() && !message.contains(QStringLiteral("(Error")) &&
                         !message.contains(QLatin1Char('\r')) && !message.startsWith("kvb"),
                     qPrintable(what));
        }
    }
    // The comment was written; a failed test is a result, not an error.
    QVERIFY(RunKvbInProcess({"info", backup}).Out.contains(QStringLiteral("weekly")));
    // On stderr the same failure is one message saying who speaks, its number once, the file
    // on an indented line of its own.
    const QString missing = home + QStringLiteral("none.kvb");
    const QString err = RunKvbInProcess({"info", missing}).Err;
    QVERIFY2(err.startsWith(QStringLiteral("kvb: [10300] ")) &&
                 err.endsWith(QStringLiteral(".\n  ") + missing + QLatin1Char('\n')) &&
                 err.count(QStringLiteral("10300")) == 1 && !err.contains(QStringLiteral("\n\n")),
             qPrintable(err));
}

void TestKvbSwitches::progressOnATerminalOnly()
{
    const QString backup = m_target + QStringLiteral("p.kvb");
    const QStringList backupArgs = {"backup", "--to", m_target, "--name", "p"};
    // The answer is empty because no question is expected: the folder holds no backup called p
    // yet.
    const TTerminalRun shown = RunOnTerminal(backupArgs, QByteArray());
    QCOMPARE(shown.Code, 0);
    // One line per phase, each ending at 100% with its bytes, before the summary.
    for (const char* phase : {"\rcompressing 100%  ", "\rtesting     100%  ", "\rchecking    100%"})
        QVERIFY2(shown.Shown.contains(phase), shown.Shown.constData());
    QVERIFY2(shown.Shown.contains(" entries in "), shown.Shown.constData());
    const TTerminalRun restore =
        RunOnTerminal({"restore", backup, "--profile", "second", "--yes"}, QByteArray());
    QCOMPARE(restore.Code, 0);
    QVERIFY2(restore.Shown.contains("\rrestoring   100%  "), restore.Shown.constData());
    // Into a file or a pipe no progress unless -v asks for a log's lines; none with -q.
    QVERIFY(!RunKvbInProcess(backupArgs).Err.contains(QLatin1Char('%')));
    // In a log a line cannot be drawn over, so progress comes as whole lines with the program's
    // name and without \r.
    const QString logged = RunKvbInProcess(backupArgs + QStringList{"-v"}).Err;
    QVERIFY2(logged.contains(QStringLiteral("kvb: compressing 100%")) && !logged.contains('\r'),
             qPrintable(logged));
    // -q wins even on a terminal, where progress would otherwise be shown.
    QVERIFY(!RunOnTerminal(backupArgs + QStringList{"-q"}, QByteArray()).Shown.contains('%'));
}

void TestKvbSwitches::progressAsJsonLines()
{
    // A program that watches gets JSON lines on stderr, terminal or not, and the result as ever
    // on stdout.
    const TKvbResult backup =
        RunKvbInProcess({"backup", "--to", m_target, "--name", "j", "--progress=json", "-q"});
    QCOMPARE(backup.Code, 0);
    QStringList phases;
    for (const QString& line : backup.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonObject point = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        const QString phase = point[QStringLiteral("phase")].toString();
        // Keeps one entry for a run of equal phases: compressing, compressing, testing becomes two
        // entries. A phase that came back later would be added again and fail the comparison after
        // the loop.
        if (phases.isEmpty() || phases.last() != phase)
            phases << phase;
        // A missing percent reads as -1 and fails the range check, where the usual default of 0
        // would pass.
        const int percent = point[QStringLiteral("percent")].toInt(-1);
        QVERIFY2(percent >= 0 && percent <= 100, qPrintable(line));
        // The checking phase counts no bytes, so its lines are exempt from the rule that total is
        // above 0 and bytes do not exceed it.
        if (phase != QLatin1String("checking"))
            QVERIFY2(point[QStringLiteral("total")].toInteger() > 0 &&
                         point[QStringLiteral("bytes")].toInteger() <=
                             point[QStringLiteral("total")].toInteger(),
                     qPrintable(line));
    }
    QCOMPARE(phases, QStringList({"compressing", "testing", "checking"}));
    QVERIFY(backup.Out.trimmed().endsWith(QStringLiteral("j.kvb")));

    // Without -q the notes share stderr with the JSON, so lines that start with a brace are picked
    // out first.
    const TKvbResult test = RunKvbInProcess({"test", m_target + "j.kvb", "--progress=json"});
    QCOMPARE(test.Code, 0);
    // Between the JSON lines and after them the notes a person reads, as ever.
    const QStringList objects =
        test.Err.split(QLatin1Char('\n')).filter(QRegularExpression("^\\{"));
    QVERIFY2(!objects.isEmpty() && test.Err.contains(QStringLiteral("kvb: tested ")),
             qPrintable(test.Err));
    // The last line has to report the end of the job, so that a watching program is not left short
    // of 100.
    const QJsonObject last = QJsonDocument::fromJson(objects.last().toUtf8()).object();
    QCOMPARE(last[QStringLiteral("phase")].toString(), QStringLiteral("testing"));
    QCOMPARE(last[QStringLiteral("percent")].toInt(), 100);
    const TKvbResult wrong = RunKvbInProcess({"test", m_target + "j.kvb", "--progress=bar"});
    QCOMPARE(wrong.Code, 2);
    QVERIFY2(wrong.Err.contains(QStringLiteral("--progress takes json")), qPrintable(wrong.Err));
    // Commands without a job to watch do not take it.
    QCOMPARE(RunKvbInProcess({"info", m_target + "j.kvb", "--progress=json"}).Code, 2);
}

void TestKvbSwitches::progressText_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("secondsLeft"); // -1: none given
    // 100 MB makes one percent exactly 1 MB, which keeps the figures in the rows easy to follow.
    const qint64 mb100 = 100 * 1024 * 1024;
    // A total of 0 means that bytes are not counted, so the text stops after the percentage.
    QTest::newRow("no bytes counted")
        << "checking" << 40 << qint64(0) << qint64(5000) << "checking     40%" << qint64(-1);
    // At 900 ms the rate is still left out, and without a rate there is no time left either.
    QTest::newRow("first second: no rate yet") << "compressing" << 5 << mb100 << qint64(900)
                                               << "compressing   5%  5 MB of 100 MB" << qint64(-1);
    // 25 MB in 5 s is 5 MB/s; the other 75 MB then take 15 s, shown as 0:15.
    QTest::newRow("rate and time left")
        << "compressing" << 25 << mb100 << qint64(5000)
        << "compressing  25%  25 MB of 100 MB  5 MB/s  0:15 left" << qint64(15);
    // 1 MB in 40 s is 1024 KB / 40 = 25.6 KB/s. The other 99 MB take 99 * 40 = 3960 s, which is 1
    // hour and 6 minutes.
    QTest::newRow("hours left") << "restoring" << 1 << mb100 << qint64(40000)
                                << "restoring     1%  1 MB of 100 MB  25.6 KB/s  1:06:00 left"
                                << qint64(3960);
    // At 100% the text drops the time left, while the JSON still gives it as 0.
    QTest::newRow("done: no time left")
        << "testing" << 100 << mb100 << qint64(2000)
        << "testing     100%  100 MB of 100 MB  50 MB/s" << qint64(0);
}

void TestKvbSwitches::progressText()
{
    QFETCH(QString, phase);
    QFETCH(int, percent);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    const TProgressPoint point{phase, percent, total, elapsedMs};
    // QTEST compares with the column of that name in the current row, so text and secondsLeft are
    // not fetched above.
    QTEST(ProgressText(point), "text");
    const QJsonObject json = ProgressJson(point);
    QCOMPARE(json[QStringLiteral("phase")].toString(), phase);
    QCOMPARE(json[QStringLiteral("percent")].toInt(), percent);
    // The -1 stands in for an absent "left", matching the rows in which no time can be given.
    QTEST(json[QStringLiteral("left")].toInteger(-1), "secondsLeft");
}

void TestKvbSwitches::messageDuringProgress_data()
{
    QTest::addColumn<int>("form");
    // The form is stored as an int and cast back to TProgressForm in the test.
    QTest::addColumn<QString>("before"); // what the display shows of 40% before the message
    QTest::addColumn<QString>("after");  // and of 60% after it
    // On a terminal the newline after 40% is there only because a message broke the line. The next
    // progress then starts with \r on the new line.
    QTest::newRow("terminal: the line ends, and goes on below")
        << int(TProgressForm::Terminal) << "\rcompressing  40%\n"
        << "\rcompressing  60%\n";
    QTest::newRow("log: whole lines already")
        << int(TProgressForm::Log) << "kvb: compressing  40%\n"
        << "kvb: compressing  60%\n";
}

void TestKvbSwitches::messageDuringProgress()
{
    QFETCH(int, form);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Progress and messages share stderr, as in kvb; a message while the phase runs, and one
    // after the phase has ended.
    FILE* stream = std::tmpfile();
    QVERIFY(stream);
    TMessageRequest request;
    request.Id = 10300;
    request.Title = QStringLiteral("Warning");
    // Two paragraphs, so that a message of several lines is tried between the progress lines.
    request.Text = QStringLiteral("first paragraph\nsecond paragraph");
    {
        // The inner block ends before the file is read back: destroying the QTextStream flushes
        // what it still holds.
        QTextStream err(stream);
        TProgressDisplay progress(err, TProgressForm(form));
        ConsoleMessageService console(TConsoleAnswerPolicy::Fail, stream);
        console.SetProgramName(QStringLiteral("kvb"));
        // Called before a message is printed, so that an open progress line ends first. The lambda
        // refers to progress, which is declared before console and so outlives it.
        console.SetBeforePrint([&progress] { progress.BreakLine(); });
        // A total of 0 keeps byte counts and rates, which depend on timing, out of the expected
        // text.
        progress.Show(QStringLiteral("compressing"), 40, 0);
        console.Show(request);
        progress.Show(QStringLiteral("compressing"), 60, 0);
        // End closes the 60% line itself. The message that follows must not add a second newline,
        // or the comparison below fails.
        progress.End();
        console.Show(request);
    }
    const QString shown = ReadBack(stream);
    // The expected message comes from the same formatter, so this test is about the order and the
    // line breaks, not the wording.
    const QString message = ConsoleMessageService::FormatForConsole(request, QStringLiteral("kvb"));
    QCOMPARE(shown, before + message + after + message);
}

void TestKvbSwitches::questionsOnATerminalAreAsked_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::newRow("y replaces the backup") << QByteArray("y\n") << 0;
    QTest::newRow("Enter keeps it") << QByteArray("\n") << 1;
}

void TestKvbSwitches::questionsOnATerminalAreAsked()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    // A second backup of the day under the same name asks before it replaces the first.
    const QStringList backup = {"backup", "--to", m_target, "--categories", "TB_Addressbooks"};
    const TKvbResult first = RunKvbInProcess(backup);
    QCOMPARE(first.Code, 0);
    const QString path = first.Out.trimmed();
    // Known bytes replace the real backup, so the content shows at the end whether the file was
    // overwritten.
    QFile::remove(path);
    WriteBytes(path, "the first backup");

    // Without a terminal nobody can answer: it fails and says how to answer.
    const TKvbResult script = RunKvbInProcess(backup);
    QCOMPARE(script.Code, 1);
    QVERIFY2(script.Err.contains(QStringLiteral("--yes")), qPrintable(script.Err));

    // The refused run above must have left the file in place, or there would be nothing to ask
    // about here.
    const TTerminalRun run = RunOnTerminal(backup, answer);
    QVERIFY2(run.Shown.contains("[10263]") && run.Shown.contains("[y/N]"), run.Shown.constData());
    QCOMPARE(run.Code, code);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both sides have to agree: after "y" the code is 0 and the bytes differ (false == false);
    // after Enter it is 1 and they are unchanged (true == true).
    QCOMPARE(file.readAll() == "the first backup", code != 0);
}

// Replaces QTest's ready-made main because the program has two roles: the test run, and the kvb
// child that RunOnTerminal starts.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Started by RunOnTerminal: kvb itself, on the terminal it was given.
    const QString terminalChild = qEnvironmentVariable("KAVOREN_KVB_TERMINAL_CHILD");
    // Has to return before the tests start, or the child would run the whole suite again on its
    // terminal. "kvb" is put in front because RunKvb is given the program's name as its first
    // argument.
    if (!terminalChild.isEmpty())
        return RunKvb(QStringList{QStringLiteral("kvb")} + terminalChild.split(QLatin1Char('\n')),
                      stdout, stderr);
    TestKvbSwitches test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestKvbSwitches.moc"
