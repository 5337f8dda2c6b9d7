#pragma once

#include "cli/ProgressLine.h"
#include "common/OptionsSnapshot.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <memory>

class TAppProfile;
class TBackupFileProcessor;
class TThunderbirdApplication;

// How a kvb command ends.
enum TExitCode : int
{
    ecDone = 0,
    ecFailed = 1,
    ecUsage = 2,
    ecWarnings = 3,
};

// Raised inside a command to end it with an exit code; the text (may be empty) goes to stderr.
// Its text is the command line's own words (usage, the profile asked for); what a job finds
// reaches the user through the reporter or as an EKavorenError.
struct ECliExit
{
    int Code;
    QString Text;
};

// What every command needs: the streams, the user's options and the mail client with its
// profiles, found the way the main window finds them.
class TCliContext
{
public:
    TCliContext(FILE* out, FILE* err);
    ~TCliContext();

    QTextStream Out;
    QTextStream Err;
    bool ErrIsTerminal = false;
    // -q: only results and errors; no progress, no warnings, no summary.
    bool Quiet = false;
    // The absolute path of the running kvb, for the commands that make something start it.
    QString ProgramFile;

    const TOptionsSnapshot& Options();
    TThunderbirdApplication& Application();

    // The profile x names, as the application finds it (TBackupTargetApplication::
    // FindProfile). Raises ECliExit: 1 when none matches, 2 when two profiles have that name.
    TAppProfile* FindProfile(const QString& x);
    // The first line of the file (standard input for "-") without its line end, trimmed.
    // Raises ECliExit 2 when the file cannot be read or the password is empty.
    QString ReadPasswordFile(const QString& path);

    // Whether notes (warnings, summaries) are printed: not with -q.
    bool ShowsNotes() const { return !Quiet; }
    // Prints a command's result as JSON (one compact line); a failure after it prints no error
    // object, the result already says what went wrong.
    void PrintJson(const QJsonObject& result);
    bool JsonPrinted() const { return m_jsonPrinted; }

    // How progress shows: set once the switches are read (none with -q or, without -v, when
    // stderr is no terminal; --progress=json always).
    void SetProgressForm(TProgressForm form)
    {
        m_progress = std::make_unique<TProgressDisplay>(Err, form);
    }
    void ShowProgress(const QString& phase, int percent, qint64 totalBytes);
    // A backup's or a restore's progress: the phase its processor is in, the bytes it counts.
    void ShowProgress(const TBackupFileProcessor& processor, int percent);
    void EndProgress();
    // Before a message: the progress line ends and goes on below it.
    void BreakProgressLine();

private:
    void LoadOptions();

    std::unique_ptr<TOptionsSnapshot> m_options;
    std::unique_ptr<TProgressDisplay> m_progress;
    bool m_jsonPrinted = false;
    std::unique_ptr<TThunderbirdApplication> m_application;
};
