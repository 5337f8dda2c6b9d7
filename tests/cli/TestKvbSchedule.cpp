// kvb schedule and unschedule in process: the systemd units and crontab lines they write for a
// parameter file, checked by systemd's own verifier and by the shell, without a user manager.

#include "cli/ScheduleUnits.h"
#include "platform/Processes.h"
#include "util/FixtureProfiles.h"
#include "util/KvbRun.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Answers for systemctl as a user manager would (running or not) and records what it was
// asked; every other program runs for real.
class TSystemctlProcesses : public IProcesses
{
public:
    // The answer to every systemctl call, so the probe for a manager and the later enable succeed
    // or fail together. A test that wants a running manager sets it before it runs kvb.
    bool ManagerRunning = false;
    // One string per systemctl call, in call order: the arguments joined by blanks without the
    // program's name, such as "--user daemon-reload".
    QStringList Calls;

    QStringList RunningProgramFiles() override { return m_real->RunningProgramFiles(); }
    bool IsFileLockedByOtherProcess(const QString& file) override
    {
        return m_real->IsFileLockedByOtherProcess(file);
    }
    // Only the exact name "systemctl" is caught. Calls to it never reach the real program, so no
    // test changes the timers of the user who runs it.
    bool RunProgram(const QString& program, const QStringList& args) override
    {
        if (program != QLatin1String("systemctl"))
            return m_real->RunProgram(program, args);
        Calls.append(args.join(QLatin1Char(' ')));
        return ManagerRunning;
    }

private:
    std::unique_ptr<IProcesses> m_real = CreateDefaultProcesses();
};

// An unreadable file gives "<missing>" instead of an empty text, so a failed comparison shows the
// difference between no file and an empty one.
QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<missing>");
}

// Gives the first matching line without its line break, or an empty string if there is none.
QString LineStarting(const QString& text, const QString& start)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            return line;
    return {};
}

// A stand-in for kvb that writes the arguments it was started with, one a line, to $KVB_ARGS.
bool WriteStubKvb(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The shell keeps each argument whole through "$@", and printf repeats its format for each of
    // them: run and "/x/a b.kvp" give two lines, not three.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KVB_ARGS\"\n");
    file.close();
    // A new file has no execute bit; without it neither the shell nor systemd's verifier would
    // take the stub for a program.
    return QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

} // namespace

// kvb runs inside the test process, so the process object installed by init answers its systemctl
// calls. The tests then judge a run by its exit code and output, the files in the unit folder and
// the recorded calls.
class TestKvbSchedule : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unitNamesAreSafeAndDistinct();
    void timerRunsTheParameterFile_data();
    void timerRunsTheParameterFile();
    void enabledWhereAUserManagerRuns();
    void rescheduleReplacesTheTimer();
    void unscheduleAfterTheFileIsGone();
    void cronLineRunsTheParameterFile_data();
    void cronLineRunsTheParameterFile();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void programThatSystemdCannotStart();
    void jsonForms();

private:
    // A parameter file written by kvb params at home/relative (".kvp" added): its resolved path.
    QString MakeParameterFile(const QString& relative);
    // Names of plain files only, in name order, so ".service" comes before ".timer" and the folder
    // timers.target.wants is left out. The list is empty if the unit folder does not exist.
    QStringList UnitFiles() const;

    std::unique_ptr<ScratchEnvironment> m_env;
    // Not owned: it points at the object handed to InstallProcesses and is used only between init
    // and cleanup.
    TSystemctlProcesses* m_processes = nullptr;
    QString m_units;
};

void TestKvbSchedule::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    auto processes = std::make_unique<TSystemctlProcesses>();
    // The pointer is taken before the move, since the unique_ptr is null afterwards.
    m_processes = processes.get();
    InstallProcesses(std::move(processes));
    m_units = m_env->Home() + QStringLiteral(".config/systemd/user/");
}

void TestKvbSchedule::cleanup()
{
    // m_processes is not cleared here; init sets it anew before the next test or data row reads
    // it.
    InstallProcesses(nullptr);
    m_env.reset();
}

// Returns an empty string if kvb wrote no file, because a path that does not exist has no
// canonical form. Callers can check for that.
QString TestKvbSchedule::MakeParameterFile(const QString& relative)
{
    const QString path = m_env->Home() + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const TKvbResult params =
        RunKvbInProcess({"params", path, "--to", m_env->Home() + QStringLiteral("backups"),
                         "--name", "Nightly", "--categories", "TB_Addressbooks"});
    // QVERIFY cannot be used in a function that returns a value, so a failure is only logged here
    // and shows in the caller's checks.
    if (params.Code != 0)
        qWarning() << params.Err;
    // Links are resolved because the unit name depends on the text of the path, and the tests
    // compare kvb's output with this spelling.
    return QFileInfo(path + QStringLiteral(".kvp")).canonicalFilePath();
}

QStringList TestKvbSchedule::UnitFiles() const
{
    return QDir(m_units).entryList(QDir::Files);
}

void TestKvbSchedule::unitNamesAreSafeAndDistinct()
{
    // The first four share a base name and differ in folder, in the extension's letter case or in
    // an unresolved "..". The others bring characters special to the shell or systemd, letters
    // outside ASCII, nothing before the extension, and great length.
    const QStringList paths = {
        "/home/u/jobs/nightly.kvp",
        "/home/u/other/nightly.kvp",
        "/home/u/jobs/nightly.KVP",
        "/home/u/x/../nightly.kvp",
        "/home/u/a b; rm -rf ~ $(id) `id` 'q' \"d\" 100%.kvp",
        "/home/u/jobs/../../etc/passwd.kvp",
        "/home/u/Ünïcødé ☃.kvp",
        "/home/u/.kvp",
        "/home/u/a-very-long-name-that-goes-on-and-on-and-on-and-on-and-on.kvp",
    };
    // The middle part needs at least one character, so "/home/u/.kvp" must get something there
    // too. The 12 hex digits at the end leave room to tell equal base names apart.
    const QRegularExpression safe(QStringLiteral("^kavoren-backup-[A-Za-z0-9_-]+-[0-9a-f]{12}$"));
    QSet<QString> names;
    for (const QString& path : paths) {
        const QString name = ScheduleUnitName(path);
        QVERIFY2(safe.match(name).hasMatch(), qPrintable(name));
        QVERIFY(name.size() < 80);
        QCOMPARE(ScheduleUnitName(path), name); // found again by unschedule
        names.insert(name);
    }
    // A set drops duplicates, so equal sizes mean that no two paths share a unit name.
    QCOMPARE(names.size(), paths.size());
    QVERIFY(ScheduleUnitName(paths[0]).startsWith(QStringLiteral("kavoren-backup-nightly-")));
}

void TestKvbSchedule::timerRunsTheParameterFile_data()
{
    // Where the parameter file and kvb lie (below the scratch home), and how each folder must
    // appear inside the quotes of the service's command line. systemd substitutes variables in
    // the arguments only, and starts no program from a path with quotes or backslashes.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kvbFolder");
    QTest::addColumn<QString>("quotedFolder");
    QTest::addColumn<QString>("quotedFile");
    QTest::addColumn<QString>("quotedKvbFolder");
    QTest::newRow("plain") << "jobs" << "nightly" << "bin" << "jobs" << "nightly" << "bin";
    // A percent sign is doubled everywhere, a dollar sign only in arguments: the program's folder
    // "my bin 5% $HOME ${X};x" becomes "my bin 5%% $HOME ${X};x", with its dollars single.
    QTest::newRow("blanks, percent, dollar")
        << "my jobs 100%" << "night %n %h" << "my bin 5% $HOME ${X};x" << "my jobs 100%%"
        << "night %%n %%h" << "my bin 5%% $HOME ${X};x";
    // Inside the double quotes a double quote and a backslash each get a backslash and a dollar is
    // doubled, while single quotes and semicolons stay. The program stays in plain "bin", as its
    // path may hold no quotes.
    QTest::newRow("quotes, dollar, backslash, semicolon")
        << "we\"ird $HOME ${X} \\x; 'q'" << "it's" << "bin"
        << "we\\\"ird $$HOME $${X} \\\\x; 'q'" << "it's" << "bin";
}

void TestKvbSchedule::timerRunsTheParameterFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, kvbFolder);
    QFETCH(QString, quotedFolder);
    QFETCH(QString, quotedFile);
    QFETCH(QString, quotedKvbFolder);
    const QString kvp = MakeParameterFile(folder + QLatin1Char('/') + file);
    QVERIFY(!kvp.isEmpty());
    // MakeParameterFile returns a resolved path, so the home is resolved too; otherwise the
    // expected command line would differ wherever the scratch home is reached through a link.
    const QString base = QFileInfo(m_env->Home()).canonicalFilePath() + QLatin1Char('/');
    const QString kvb = base + kvbFolder + "/kvb";
    QVERIFY(WriteStubKvb(kvb));

    // The last argument is the program path kvb takes for its own, which must turn up in
    // ExecStart.
    const TKvbResult scheduled = RunKvbInProcess({"schedule", kvp, "--daily"}, kvb);
    // No user manager answers: written, not switched on, and the user is told how.
    QCOMPARE(scheduled.Code, 3);
    const QString name = ScheduleUnitName(kvp);
    QVERIFY(scheduled.Out.contains(QStringLiteral("systemctl --user enable --now %1.timer")
                                       .arg(name)));
    QCOMPARE(UnitFiles(), QStringList({name + ".service", name + ".timer"}));

    const QString service = FileText(m_units + name + ".service");
    const QString timer = FileText(m_units + name + ".timer");
    // One arg call with all four values fills the markers in a single pass, so percent signs
    // inside the values are not read as further markers.
    QCOMPARE(LineStarting(service, "ExecStart="),
             QStringLiteral("ExecStart=\"%1%2/kvb\" run \"%1%3/%4.kvp\"")
                 .arg(base, quotedKvbFolder, quotedFolder, quotedFile));
    QVERIFY(service.contains(QStringLiteral("\nType=oneshot\n")));
    // The line breaks at both ends make this match whole lines, so "daily" followed by more text
    // would fail.
    QVERIFY(timer.contains(QStringLiteral("\nOnCalendar=daily\nPersistent=true\n")));
    QVERIFY(timer.contains(QStringLiteral("\nWantedBy=timers.target\n")));

    // systemd's own reading: the quoted program must resolve to the stub, which exists.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    // Without systemd-analyze only this part is skipped; the text checks above have already run.
    if (!analyze.isEmpty()) {
        QProcess verify;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The verifier gets a runtime folder of its own, open to the owner only, so the result
        // does not hang on a login session.
        const QString runtime = m_env->Home() + QStringLiteral("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        verify.setProcessEnvironment(env);
        verify.start(analyze, {"--user", "verify", m_units + name + ".timer",
                               m_units + name + ".service"});
        QVERIFY(verify.waitForFinished(60000));
        const QString errors = QString::fromUtf8(verify.readAllStandardError());
        QVERIFY2(verify.exitCode() == 0, qPrintable(errors));
        // The verifier can print a warning and still end with 0, so any message that names this
        // unit fails the test. Messages about other units are let through.
        QVERIFY2(!errors.contains(name), qPrintable(errors));
    }

    const TKvbResult list = RunKvbInProcess({"schedule", "--list"});
    QCOMPARE(list.Code, 0);
    // Columns are divided by two blanks: unit name, calendar, state and parameter file. The path
    // is the last, so blanks inside it do no harm to the others.
    QCOMPARE(list.Out, QStringLiteral("%1  daily  not enabled  %2\n").arg(name, kvp));

    const TKvbResult removed = RunKvbInProcess({"unschedule", kvp});
    QCOMPARE(removed.Code, 0);
    QVERIFY(UnitFiles().isEmpty());
    QVERIFY(RunKvbInProcess({"schedule", "--list"}).Out.startsWith("No scheduled backups"));
    // With the units gone, a second unschedule has nothing to remove and reports that as an error.
    QCOMPARE(RunKvbInProcess({"unschedule", kvp}).Code, 1);
    // Without a manager nothing but the probe was asked of systemctl.
    QCOMPARE(m_processes->Calls.filter(QStringLiteral("enable")), QStringList());
}

void TestKvbSchedule::enabledWhereAUserManagerRuns()
{
    m_processes->ManagerRunning = true;
    const QString kvp = MakeParameterFile(QStringLiteral("jobs/weekly"));
    const TKvbResult scheduled = RunKvbInProcess({"schedule", kvp, "--weekly"});
    QCOMPARE(scheduled.Code, 0);
    const QString name = ScheduleUnitName(kvp);
    // The order matters: first the probe for a manager, then the reload that makes it read the new
    // unit files, and only then the enable of a timer it now knows.
    QCOMPARE(m_processes->Calls,
             QStringList({"--user show-environment", "--user daemon-reload",
                          "--user enable --now " + name + ".timer"}));
    QVERIFY(scheduled.Out.contains(QStringLiteral("list-timers %1.timer").arg(name)));
    QVERIFY(FileText(m_units + name + ".timer").contains("\nOnCalendar=weekly\n"));

    // What systemctl enable leaves behind shows in the list and goes with the timer.
    QDir().mkpath(m_units + "timers.target.wants");
    // The recorded enable creates nothing on disk, so the test sets the link itself, in the folder
    // that belongs to WantedBy=timers.target. The list shows "enabled" with this link in place.
    QVERIFY(QFile::link(m_units + name + ".timer", m_units + "timers.target.wants/" + name +
                                                        ".timer"));
    QVERIFY(RunKvbInProcess({"schedule", "--list"}).Out.contains("  weekly  enabled  "));
    // Emptied so that the comparison below sees the calls of unschedule alone.
    m_processes->Calls.clear();
    QCOMPARE(RunKvbInProcess({"unschedule", kvp}).Code, 0);
    // Here the timer is switched off first and the manager rereads its units last.
    QCOMPARE(m_processes->Calls,
             QStringList({"--user show-environment", "--user disable --now " + name + ".timer",
                          "--user daemon-reload"}));
    QVERIFY(QDir(m_units + "timers.target.wants").isEmpty());
    QVERIFY(UnitFiles().isEmpty());
}

// Two parameter files share the name "nightly" in different folders. Scheduling one of them again
// must change its own timer and leave the other at weekly.
void TestKvbSchedule::rescheduleReplacesTheTimer()
{
    const QString kvp = MakeParameterFile(QStringLiteral("jobs/nightly"));
    const QString other = MakeParameterFile(QStringLiteral("other/nightly"));
    QCOMPARE(RunKvbInProcess({"schedule", kvp, "--daily"}).Code, 3);
    QCOMPARE(RunKvbInProcess({"schedule", other, "--weekly"}).Code, 3);
    QCOMPARE(RunKvbInProcess({"schedule", kvp, "--on-calendar", "Mon..Fri 02:00"}).Code, 3);
    const QString name = ScheduleUnitName(kvp);
    QVERIFY(FileText(m_units + name + ".timer").contains("\nOnCalendar=Mon..Fri 02:00\n"));
    const QStringList lines =
        RunKvbInProcess({"schedule", "--list"}).Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three schedule runs leave two entries, since the third replaced the first.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.filter(kvp).first().contains("  Mon..Fri 02:00  "));
    QVERIFY(lines.filter(other).first().contains("  weekly  "));
}

void TestKvbSchedule::unscheduleAfterTheFileIsGone()
{
    const QString kvp = MakeParameterFile(QStringLiteral("jobs/nightly"));
    QCOMPARE(RunKvbInProcess({"schedule", kvp, "--daily"}).Code, 3);
    // From here on the path cannot be resolved on disk any more. The unit name is built from the
    // path's text, so the resolved spelling in kvp still leads to the units.
    QVERIFY(QFile::remove(kvp));
    QCOMPARE(RunKvbInProcess({"unschedule", kvp}).Code, 0);
    QVERIFY(UnitFiles().isEmpty());
}

void TestKvbSchedule::cronLineRunsTheParameterFile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("time");
    QTest::newRow("plain, daily") << "jobs/nightly" << "--daily" << "@daily";
    // The hard characters lie in the folder's name, which also holds the stub, so both the program
    // and its argument need quoting.
    QTest::newRow("quotes, percent, dollar, weekly")
        << "it's 100% \"$HOME\" `id`; x/job" << "--weekly" << "@weekly";
}

void TestKvbSchedule::cronLineRunsTheParameterFile()
{
    QFETCH(QString, relative);
    QFETCH(QString, option);
    QFETCH(QString, time);
    const QString kvp = MakeParameterFile(relative);
    QVERIFY(!kvp.isEmpty());
    // The program's own folder adds a blank and a percent sign, so even the plain row tests the
    // escaping of the program path.
    const QString kvb = QFileInfo(kvp).absolutePath() + QStringLiteral("/bin 5%/kvb");
    QVERIFY(WriteStubKvb(kvb));
    const TKvbResult cron = RunKvbInProcess({"schedule", "--cron", option, kvp}, kvb);
    QCOMPARE(cron.Code, 0);
    // With --cron the line is only printed, and no unit is written.
    QVERIFY(UnitFiles().isEmpty());
    QVERIFY(cron.Out.endsWith(QLatin1Char('\n')));
    // Exactly one line break is taken off; the check below then proves that the output is a single
    // crontab line.
    const QString line = cron.Out.chopped(1);
    QVERIFY(!line.contains(QLatin1Char('\n')));
    QVERIFY(line.startsWith(time + QLatin1Char(' ')));
    // A bare '%' would end cron's command; cron turns "\%" back into '%' and hands the rest
    // to sh, as done here.
    QVERIFY(!QRegularExpression(QStringLiteral("(^|[^\\\\])%")).match(line).hasMatch());
    // Skips the time word and the blank after it: "@daily" has 6 characters, so the command starts
    // at index 7. Undoing the percent escapes gives the shell what cron would give it.
    const QString command = line.mid(time.size() + 1).replace(QStringLiteral("\\%"), "%");
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString argsFile = m_env->Home() + QStringLiteral("args");
    env.insert(QStringLiteral("KVB_ARGS"), argsFile);
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("/bin/sh"), {"-c", command});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
    // The whole path must arrive as one argument after run. Had the shell expanded $HOME, run the
    // backquoted id or split at the semicolon, the text would differ.
    QCOMPARE(FileText(argsFile), QStringLiteral("run\n") + kvp + QLatin1Char('\n'));
}

// Wrong command lines end with 2, problems with the parameter file or its schedule with 1, and
// help with 0. "@kvp" and "@home/" are filled in by the test, because Qt Test calls this function
// before init has made the scratch home.
void TestKvbSchedule::refusalsWriteNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("help") << QStringList{"schedule", "--help"} << 0
                          << "Usage: kvb schedule [options] FILE.kvp\n";
    QTest::newRow("unschedule help") << QStringList{"unschedule", "--help"} << 0 << "FILE.kvp";
    QTest::newRow("no file") << QStringList{"schedule", "--daily"} << 2 << "";
    QTest::newRow("two files") << QStringList{"schedule", "--daily", "@kvp", "@kvp"} << 2 << "";
    QTest::newRow("no time") << QStringList{"schedule", "@kvp"} << 2 << "--daily";
    QTest::newRow("two times") << QStringList{"schedule", "@kvp", "--daily", "--weekly"} << 2
                               << "--daily";
    QTest::newRow("cron with a calendar")
        << QStringList{"schedule", "@kvp", "--cron", "--on-calendar", "Mon 02:00"} << 2 << "";
    // Written as it is, the line break would end OnCalendar and put a directive of the caller's
    // choice into the unit file.
    QTest::newRow("a second line in the calendar")
        << QStringList{"schedule", "@kvp", "--on-calendar", "daily\nExecStartPre=/bin/false"}
        << 2 << "";
    // In a unit file systemd would replace %h by the home folder, so a percent sign is no part of
    // a calendar.
    QTest::newRow("a specifier in the calendar")
        << QStringList{"schedule", "@kvp", "--on-calendar", "%h"} << 2 << "";
    QTest::newRow("empty calendar") << QStringList{"schedule", "@kvp", "--on-calendar", " "}
                                    << 2 << "";
    // The row exists only where systemd-analyze is installed, so the number of rows differs
    // between machines.
    if (!QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QTest::newRow("no calendar for systemd")
            << QStringList{"schedule", "@kvp", "--on-calendar", "every other blue moon"} << 2
            << "systemd";
    QTest::newRow("missing parameter file")
        << QStringList{"schedule", "@home/none.kvp", "--daily"} << 1 << "10274";
    QTest::newRow("not a parameter file")
        << QStringList{"schedule", "@home/bad.kvp", "--daily"} << 1 << "10273";
    QTest::newRow("list with a file") << QStringList{"schedule", "--list", "@kvp"} << 2 << "";
    QTest::newRow("unschedule what is not scheduled") << QStringList{"unschedule", "@kvp"} << 1
                                                      << "not scheduled";
    QTest::newRow("unschedule without file") << QStringList{"unschedule"} << 2 << "";
}

void TestKvbSchedule::refusalsWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QString kvp = MakeParameterFile(QStringLiteral("jobs/nightly"));
    // This file is written for every row, though only one row names it; "none.kvp" is never
    // created.
    QFile bad(m_env->Home() + QStringLiteral("bad.kvp"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("garbage");
    bad.close();
    // The loop takes references, so the replacements change args itself. Home() ends with a slash,
    // which is why "@home/" is replaced together with its own.
    for (QString& arg : args) {
        arg.replace(QStringLiteral("@kvp"), kvp);
        arg.replace(QStringLiteral("@home/"), m_env->Home());
    }
    const TKvbResult result = RunKvbInProcess(args);
    QCOMPARE(result.Code, code);
    QVERIFY2(result.Out.contains(message) || result.Err.contains(message),
             qPrintable(result.Out + result.Err));
    QVERIFY(UnitFiles().isEmpty());
    // Not even the probe for a user manager may have been made, so a refusal has to come before
    // the first systemctl call.
    QVERIFY(m_processes->Calls.isEmpty());
}

void TestKvbSchedule::programThatSystemdCannotStart()
{
    const QString kvp = MakeParameterFile(QStringLiteral("jobs/nightly"));
    // The apostrophe is the whole point: the stub exists and can be executed, yet systemd would
    // not start it from this path.
    const QString kvb = m_env->Home() + QStringLiteral("it's/kvb");
    QVERIFY(WriteStubKvb(kvb));
    const TKvbResult refused = RunKvbInProcess({"schedule", kvp, "--daily"}, kvb);
    QCOMPARE(refused.Code, 1);
    // The message has to name the program's path, since the parameter file is not at fault.
    QVERIFY(refused.Err.contains(kvb));
    QVERIFY(UnitFiles().isEmpty());
    // cron starts it through the shell, which takes any path.
    QCOMPARE(RunKvbInProcess({"schedule", kvp, "--daily", "--cron"}, kvb).Code, 0);
}

// With --json standard output holds one JSON document and nothing else, also where the timer
// could not be switched on.
void TestKvbSchedule::jsonForms()
{
    const QString kvp = MakeParameterFile(QStringLiteral("jobs/json"));
    const QString name = ScheduleUnitName(kvp);
    // Gives an empty object if the output does not parse. The parser also rejects text after the
    // document, so a stray line on standard output makes the checks below fail.
    const auto json = [](const TKvbResult& result) {
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(result.Out.toUtf8(), &error).object();
        return error.error == QJsonParseError::NoError ? object : QJsonObject();
    };

    const TKvbResult scheduled = RunKvbInProcess({"schedule", kvp, "--daily", "--json"});
    // The exit code is the same 3 as without --json.
    QCOMPARE(scheduled.Code, 3);
    const QJsonObject units = json(scheduled);
    QVERIFY2(!units.isEmpty(), qPrintable(scheduled.Out));
    QCOMPARE(units[QStringLiteral("name")].toString(), name);
    QVERIFY(QFileInfo::exists(units[QStringLiteral("timer")].toString()));
    QVERIFY(QFileInfo::exists(units[QStringLiteral("service")].toString()));
    // The default is true, so an absent "enabled" key fails the test instead of passing for false.
    QCOMPARE(units[QStringLiteral("enabled")].toBool(true), false);
    QCOMPARE(units[QStringLiteral("command")].toArray().last().toString(), kvp);
    // The hint that the plain form prints on standard output goes to the error stream here, which
    // keeps the JSON document alone.
    QVERIFY(scheduled.Err.contains(QStringLiteral("enable --now %1.timer").arg(name)));

    // If the output is no JSON or lacks the key, this gives an empty array, and the size check
    // stops the test before list[0] is read.
    const QJsonArray list =
        json(RunKvbInProcess({"schedule", "--list", "--json"}))[QStringLiteral("scheduled")]
            .toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0][QStringLiteral("parameterFile")].toString(), kvp);
    QCOMPARE(list[0][QStringLiteral("calendar")].toString(), QStringLiteral("daily"));

    const QString cron = json(RunKvbInProcess(
        {"schedule", "--cron", "--weekly", kvp, "--json"}))[QStringLiteral("crontab")]
                             .toString();
    QVERIFY2(cron.startsWith(QStringLiteral("@weekly ")) && cron.contains(QStringLiteral(" run ")),
             qPrintable(cron));

    const TKvbResult removed = RunKvbInProcess({"unschedule", kvp, "--json"});
    QCOMPARE(removed.Code, 0);
    // Two files were removed, the service and the timer.
    QCOMPARE(json(removed)[QStringLiteral("removed")].toArray().size(), 2);
    QVERIFY(UnitFiles().isEmpty());
    const TKvbResult again = RunKvbInProcess({"unschedule", kvp, "--json"});
    QCOMPARE(again.Code, 1);
    // A failure is reported as JSON too, under the key "error", so a calling script can parse both
    // outcomes.
    QVERIFY(json(again).contains(QStringLiteral("error")));
}

// Starts a QCoreApplication without a window system, so the tests also run where there is no
// display.
QTEST_GUILESS_MAIN(TestKvbSchedule)
#include "TestKvbSchedule.moc"
