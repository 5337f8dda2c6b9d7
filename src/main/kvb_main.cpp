#include "cli/KvbTool.h"
#include "platform/Clock.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    KeepLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvb"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVOREN_VERSION_TEXT));
    // Commands that make something start kvb again (a timer) need its real path.
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args[0] = QCoreApplication::applicationFilePath();
    return RunKvb(args);
}
