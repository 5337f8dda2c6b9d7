#include "common/TerminalWording.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Sentences that only make sense in a window, as they appear in the string table's texts.
const char* const kWindowOnlySentences[] = {
    R"(Click (on )?OK\b[^.]*\.)",
    R"(Please restart the program[^.]*\.)",
    R"(Please enter the password again\.)",
    R"(Please check the path of the parameter file in the scheduled task\.)",
};

// What a terminal user does instead, after the message of that number.
struct TTerminalLine
{
    uint16_t Id;
    const char* Line;
};
const TTerminalLine kTerminalLines[] = {
    {2768, "Give the backup's password with --password-file."},
    {10256, "Go on anyway?"},
    {10263, "Replace it?"},
    {10267, "Run the backup again; kvb -v shows the technical details."},
    {10274, "Check the path of the parameter file given to kvb run or in the timer."},
    {10278, "Go on anyway?"},
    {10284, "Run the command again; kvb -v shows the technical details."},
    {10310, "Run the restore again; kvb -v shows the technical details."},
};

} // namespace

QString TerminalWording(uint16_t id, const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (id != 0) {
        // "(Error 10300)" closing the text: the number already leads it.
        static const QRegularExpression number(QStringLiteral(R"(\s*\((Error|Fehler) \d+\)\s*$)"));
        result.remove(number);
    }
    for (const char* sentence : kWindowOnlySentences) {
        const QRegularExpression pattern(QStringLiteral(R"( ?)") + QLatin1String(sentence));
        result.remove(pattern);
    }
    // Paragraphs that lost every sentence leave no empty lines behind.
    static const QRegularExpression blankLines(QStringLiteral(R"(\n[ \t]*\n(\s*\n)+)"));
    result.replace(blankLines, QStringLiteral("\n\n"));
    result = result.trimmed();
    for (const TTerminalLine& line : kTerminalLines)
        if (line.Id == id)
            result += QLatin1Char('\n') + QLatin1String(line.Line);
    return result;
}
