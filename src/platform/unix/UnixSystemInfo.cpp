/*
 * Answers questions about the running system and about installed programs: a fixed platform code,
 * the path of this program, and a version read from the application.ini beside a program file.
 */
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

uint8_t ThisSystemWindowsVersionCode()
{
    return 9; // wvLinux
}

QString OwnProgramFile()
{
    // Qt knows the program's path only once the application object exists.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFileVersionText(const QString& path)
{
    // Links are resolved first, as the ini file lies beside the real program. A missing program
    // gives an empty path.
    const QString program = QFileInfo(path).canonicalFilePath();
    if (program.isEmpty())
        return {};
    QFile ini(QFileInfo(program).absolutePath() + QStringLiteral("/application.ini"));
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // [App]
    // Version=115.3.1
    bool inApp = false;
    while (!ini.atEnd()) {
        const QString line = QString::fromUtf8(ini.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Decided anew at each section header, so a Version in another section is passed over.
            inApp = line.compare(QLatin1String("[App]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inApp && equals > 0 &&
            line.left(equals).trimmed().compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}
