#include <QApplication>
#include <QLabel>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "kavoren: no display found (DISPLAY and WAYLAND_DISPLAY are not set). "
                             "Start Kavoren on a desktop session.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavoren"));
    QApplication::setApplicationVersion(QStringLiteral(KAVOREN_VERSION_TEXT));
    QLabel window(QStringLiteral("Kavoren"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
