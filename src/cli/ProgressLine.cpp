/*
 * Turns a phase, a percentage and a byte total into progress output, and formats durations and
 * rates for summaries. Show stamps each report with the time since its phase began and passes the
 * resulting point to ProgressText or ProgressJson, which derive bytes, rate and time left from it.
 * The display's mutex covers the stream writes, the current phase and the width of the line on the
 * terminal.
 */
#include "cli/ProgressLine.h"

#include "common/FileFunctions.h"

#include <QJsonDocument>

namespace {

// Below a second of a phase the rate swings too much to be worth showing.
constexpr qint64 kSteadyAfterMs = 1000;

qint64 BytesDone(const TProgressPoint& point)
{
    // Whole hundreds and the remainder are scaled apart, so a large total is not multiplied by the
    // percentage before the division. 250 bytes at 50% give 2 * 50 + 50 * 50 / 100 = 125, and 100%
    // gives the exact total.
    return point.TotalBytes / 100 * point.Percent + point.TotalBytes % 100 * point.Percent / 100;
}

// Bytes per second; 0 until the phase has run long enough and done something.
double Rate(const TProgressPoint& point)
{
    const qint64 done = BytesDone(point);
    if (point.ElapsedMs < kSteadyAfterMs || done <= 0)
        return 0;
    return double(done) * 1000.0 / double(point.ElapsedMs);
}

qint64 SecondsLeft(const TProgressPoint& point)
{
    const double rate = Rate(point);
    // Rounded to the nearest second; -1 means that there is no rate to reckon with.
    return rate > 0 ? qint64(double(point.TotalBytes - BytesDone(point)) / rate + 0.5) : -1;
}

// "0:07", "12:30", "1:02:03"
QString Duration(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    // Minutes get two digits only behind an hour: 3723 seconds give "1:02:03", 7 give "0:07".
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(hours > 0 ? (seconds / 60 % 60) : seconds / 60,
                                               hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds
                     : minutesAndSeconds;
}

} // namespace

QString DurationAndRate(qint64 bytes, qint64 milliseconds)
{
    const double seconds = double(milliseconds) / 1000.0;
    QString text = QStringLiteral("in %1 s").arg(seconds, 0, 'f', 1);
    // A job of 0 ms gets no rate, which would divide by zero.
    if (milliseconds > 0)
        text += QStringLiteral(" (%1/s)").arg(FormatFileSize(qint64(double(bytes) / seconds)));
    return text;
}

double TenthsOfSeconds(qint64 milliseconds)
{
    // Rounds in tenths first: 4549 ms are 45.49 tenths, so 45, so 4.5.
    return qRound(double(milliseconds) / 100.0) / 10.0;
}

QString ProgressText(const TProgressPoint& point)
{
    QString text =
        QStringLiteral("%1 %2%").arg(point.Phase.leftJustified(11)).arg(point.Percent, 3);
    if (point.TotalBytes <= 0)
        return text;
    text += QStringLiteral("  %1 of %2")
                .arg(FormatFileSize(BytesDone(point)), FormatFileSize(point.TotalBytes));
    const double rate = Rate(point);
    if (rate > 0) {
        text += QStringLiteral("  %1/s").arg(FormatFileSize(qint64(rate)));
        // At 100% the text drops the time left, while the JSON form still gives it as 0.
        if (point.Percent < 100)
            text += QStringLiteral("  %1 left").arg(Duration(SecondsLeft(point)));
    }
    return text;
}

QJsonObject ProgressJson(const TProgressPoint& point)
{
    QJsonObject object{{QStringLiteral("phase"), point.Phase},
                       {QStringLiteral("percent"), point.Percent},
                       {QStringLiteral("seconds"), TenthsOfSeconds(point.ElapsedMs)}};
    if (point.TotalBytes > 0) {
        object.insert(QStringLiteral("bytes"), BytesDone(point));
        object.insert(QStringLiteral("total"), point.TotalBytes);
        const double rate = Rate(point);
        if (rate > 0) {
            object.insert(QStringLiteral("rate"), qint64(rate));
            object.insert(QStringLiteral("left"), SecondsLeft(point));
        }
    }
    return object;
}

void TProgressDisplay::Show(const QString& phase, int percent, qint64 totalBytes)
{
    if (m_form == TProgressForm::None)
        return;
    QMutexLocker lock(&m_mutex);
    if (phase != m_phase) {
        // The old phase's line must be closed before the new one is drawn, or '\r' would overwrite
        // it. The tenth goes back to -1 so that a log shows the new phase from 0% on.
        EndTerminalLine();
        m_phase = phase;
        m_clock.start();
        m_lastTenth = -1;
    }
    const TProgressPoint point{phase, percent, totalBytes, m_clock.elapsed()};
    switch (m_form) {
    case TProgressForm::None:
        return;
    case TProgressForm::Terminal: {
        const QString text = ProgressText(point);
        // Blanks over what a longer line before left behind.
        m_stream << '\r' << text.leftJustified(m_shownWidth) << Qt::flush;
        m_shownWidth = text.size();
        return;
    }
    case TProgressForm::Log:
        // 40 to 49 all give 4, so a log gets one line for them; 100 gives 10 and a line of its
        // own.
        if (percent / 10 == m_lastTenth)
            return;
        m_lastTenth = percent / 10;
        m_stream << "kvb: " << ProgressText(point) << '\n' << Qt::flush;
        return;
    case TProgressForm::Json:
        m_stream << QJsonDocument(ProgressJson(point)).toJson(QJsonDocument::Compact) << '\n'
                 << Qt::flush;
        return;
    }
}

void TProgressDisplay::End()
{
    QMutexLocker lock(&m_mutex);
    EndTerminalLine();
    // With the name forgotten, a next Show of the same phase starts a fresh clock.
    m_phase.clear();
}

void TProgressDisplay::BreakLine()
{
    QMutexLocker lock(&m_mutex);
    EndTerminalLine();
}

void TProgressDisplay::EndTerminalLine()
{
    // Callers hold m_mutex already; locking it again here would deadlock, as QMutex is not
    // recursive.
    if (m_form == TProgressForm::Terminal && m_shownWidth > 0)
        m_stream << '\n' << Qt::flush;
    m_shownWidth = 0;
}
