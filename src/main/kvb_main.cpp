#include "cli/KvbTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvb"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVOREN_VERSION_TEXT));
    return RunKvb(QCoreApplication::arguments());
}
