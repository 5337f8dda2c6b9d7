#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QTextStream>

// How kvb shows a job's progress on stderr: not at all; one updating line per phase on a
// terminal; a line at every tenth (-v without a terminal, for a log); or one JSON object per
// line for a program that watches (--progress=json).
enum class TProgressForm
{
    None,
    Terminal,
    Log,
    Json,
};

// Where one phase of a job stands.
struct TProgressPoint
{
    QString Phase;
    int Percent = 0;
    qint64 TotalBytes = 0; // what the percentages count; 0 where the phase counts no bytes
    qint64 ElapsedMs = 0;  // since the phase began
};

// "compressing  45%  135.0 MB of 300.0 MB  52.1 MB/s  0:03 left". Rate and time left come once
// the phase has run a second: before that they would be noise.
QString ProgressText(const TProgressPoint& point);
// {"phase": .., "percent": .., "bytes": .., "total": .., "seconds": .., "rate": .., "left": ..}
// with rate (bytes per second) and left (seconds) on the same terms as the text.
QJsonObject ProgressJson(const TProgressPoint& point);

// "in 4.5 s (2.73 MB/s)": how long a job took for bytes, the end of every job's summary line.
QString DurationAndRate(qint64 bytes, qint64 milliseconds);
// Seconds to a tenth, as the JSON results give them.
double TenthsOfSeconds(qint64 milliseconds);

class TProgressDisplay
{
public:
    TProgressDisplay(QTextStream& stream, TProgressForm form) : m_stream(stream), m_form(form) {}

    // A phase's name starts its own line (and clock); the same name updates it.
    void Show(const QString& phase, int percent, qint64 totalBytes);
    // Closes the terminal's line, so that what follows starts on a line of its own.
    void End();
    // Ends the terminal's line for a message printed while the phase runs; the phase goes on
    // (same clock) on a new line below the message.
    void BreakLine();

private:
    void EndTerminalLine();

    // A message may be printed from a worker thread while the job reports progress.
    QMutex m_mutex;
    QTextStream& m_stream;
    TProgressForm m_form;
    QString m_phase;
    QElapsedTimer m_clock;
    int m_lastTenth = -1;
    qsizetype m_shownWidth = 0;
};
