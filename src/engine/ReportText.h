#pragma once

#include <QString>
#include <QStringList>

class TBackupFileProcessor;
class TBackupFileCreator;

// The text of a report window, line by line, as the user reads it and saves it.
class TReportText
{
public:
    static constexpr int kLineWidth = 75;

    // Appends text as it is; its line breaks (CR LF, CR or LF) start new lines.
    void AddText(const QString& text);
    // Appends text with every line longer than kLineWidth cut at blanks.
    void AddWrappedText(const QString& text);
    void Clear() { m_lines.clear(); }

    const QStringList& Lines() const { return m_lines; }
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }

    // Writes the lines to fileName + ".txt"; false (with the reason in error) when it failed.
    bool SaveAsText(const QString& fileName, QString* error = nullptr) const;

private:
    QStringList m_lines;
};

// One line cut into pieces of at most width characters at its blanks: each piece but the last
// ends with the blank it was cut at (a piece may thus have width + 1 characters), and the next
// piece starts after that blank. A stretch without any blank is cut hard at width.
QStringList WrapLine(const QString& line, int width = TReportText::kLineWidth);

// The reports shown after a backup, a restore and a test of a backup file.
TReportText BackupErrorReport(const TBackupFileCreator& creator);
TReportText BackupWarningReport(const TBackupFileProcessor& creator);
TReportText RestoreErrorReport(const TBackupFileProcessor& loader);
TReportText RestoreWarningReport(const TBackupFileProcessor& loader);
TReportText FileTestReport(const QStringList& badEntries);
