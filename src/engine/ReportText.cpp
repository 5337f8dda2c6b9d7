/*
 * Builds the texts shown after a backup, a restore or a test as a list of lines, and writes them
 * to disk. Each report function fills a TReportText of its own in reading order. Headings and
 * fixed sentences are wrapped, while lists of files go in unwrapped, so that a long entry is not
 * cut. Both ways pass through SplitLines, so a stored line holds no line break itself.
 */
#include "engine/ReportText.h"

#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/BackupFileCreator.h"

#include <QRegularExpression>
#include <QSaveFile>

namespace {

QStringList SplitLines(const QString& text)
{
    // CR LF comes first among the alternatives, so that it counts as one break; matched as CR and
    // then LF it would add an empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // Empty text gives one empty line, not none.
    QStringList lines = text.split(breaks);
    // A break at the end closes the last line; it does not open another one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A heading, then its list, then a blank gap; nothing when the list is empty.
void AddSection(TReportText& report, uint16_t heading, const QStringList& list)
{
    if (list.isEmpty())
        return;
    report.AddWrappedText(GetString(heading));
    report.AddText(list.join(QStringLiteral("\r\n")));
    // Two blank lines: the text splits into three empty strings, and SplitLines drops the last.
    report.AddText(QStringLiteral("\r\r"));
}

} // namespace

QStringList WrapLine(const QString& line, int width)
{
    QStringList pieces;
    QString rest = line;
    while (rest.size() > width) {
        // One character more than width is searched, so that a word ending exactly at width stays
        // whole: at width 5, "hello world" becomes "hello " and "world".
        const QString head = rest.left(width + 1);
        const qsizetype blank = head.lastIndexOf(QLatin1Char(' '));
        // A blank at the very start counts as none, as cutting there would yield a piece with
        // nothing but the blank: at width 5, " abcdefgh" becomes " abcd" and "efgh".
        if (blank <= 0) {
            pieces << rest.left(width);
            rest = rest.mid(width);
            continue;
        }
        pieces << rest.left(blank + 1);
        rest = rest.mid(blank + 1);
    }
    // An empty line gets here at once and is kept as one empty piece, so blank lines survive
    // wrapping.
    pieces << rest;
    return pieces;
}

void TReportText::AddText(const QString& text)
{
    m_lines << SplitLines(text);
}

void TReportText::AddWrappedText(const QString& text)
{
    for (const QString& line : SplitLines(text))
        m_lines << WrapLine(line);
}

bool TReportText::SaveAsText(const QString& fileName, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves an earlier report as it was.
    QSaveFile out(fileName + QStringLiteral(".txt"));
    const QByteArray bytes = (m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}

TReportText BackupErrorReport(const TBackupFileCreator& creator)
{
    TReportText report;
    report.AddWrappedText(GetString(sidReportVerifyErrors));
    AddSection(report, sidReportCRCErrors, creator.BadCRCFiles);
    AddSection(report, sidReportMissingInBackup, creator.MissingFiles);
    AddSection(report, sidReportWrongSize, creator.SizeErrorFiles);
    report.AddWrappedText(GetString(sidReportRepeatBackup));
    return report;
}

TReportText BackupWarningReport(const TBackupFileProcessor& creator)
{
    TReportText report;
    report.AddWrappedText(GetString(sidReportBackupWarning));
    AddSection(report, sidReportFilesInUse, creator.GetSkippedReport());
    AddSection(report, sidReportFilesNotFound, creator.GetNotFoundReport());
    // The cast gives null for a missing info or one of another type; the report then simply has no
    // section on folders.
    if (const auto* info = dynamic_cast<const TBackupCreationInfo*>(creator.ProcessingInfo()))
        AddSection(report, sidReportFoldersGone, info->GoneFolders);
    report.AddWrappedText(GetString(sidReportRepeatBackup));
    return report;
}

TReportText RestoreErrorReport(const TBackupFileProcessor& loader)
{
    TReportText report;
    report.AddWrappedText(GetString(sidReportRestoreErrors));
    // Added without a heading of its own, since the sentence above introduces it; an empty list
    // would leave one empty line here.
    report.AddText(loader.SizeErrorFiles.join(QStringLiteral("\r\n")));
    report.AddWrappedText(GetString(sidReportRepeatRestore));
    return report;
}

TReportText RestoreWarningReport(const TBackupFileProcessor& loader)
{
    TReportText report;
    report.AddWrappedText(GetString(sidReportRestoreWarning));
    AddSection(report, sidReportFilesInUse, loader.GetSkippedReport());
    AddSection(report, sidReportSettingsOutsideProfile, loader.SettingsWarnings);
    report.AddWrappedText(GetString(sidReportRepeatRestore));
    return report;
}

TReportText FileTestReport(const QStringList& badEntries)
{
    TReportText report;
    AddSection(report, sidReportCRCErrors, badEntries);
    report.AddWrappedText(GetString(sidReportTestHint));
    return report;
}
