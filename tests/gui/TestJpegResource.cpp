/*
 * Builds a small binary resource file at run time, registers it and checks that LoadJpegResource
 * returns the picture for good data and a null image for damaged data or an unknown name. The
 * pictures and their list are written to the scratch home first, then compiled, registered, read
 * and unregistered, and each step needs the one before it.
 */
#include "gui/JpegResource.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QtTest>

class TestJpegResource : public QObject
{
    Q_OBJECT

private slots:
    void jpegResource()
    {
        // A resource file made here with Qt's resource compiler: one good picture, one damaged.
        ScratchEnvironment env;
        const QString home = env.Home();
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
        if (!QFileInfo(rcc).isExecutable())
            QSKIP("Qt's resource compiler is not installed");
        QVERIFY(QDir().mkpath(home + "res"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(home + "res/good.jpg", "JPG"));
        WriteFile(home + "res/bad.jpg", "not a JPEG at all");
        WriteFile(home + "res/pictures.qrc",
                  "<RCC><qresource prefix=\"/pictures\"><file>good.jpg</file><file>bad.jpg</file>"
                  "</qresource></RCC>");
        // The call waits for the compiler and returns its exit code. A failed start or a crash
        // gives a negative value, so comparing with 0 catches these cases too.
        QCOMPARE(QProcess::execute(rcc, {"--binary", home + "res/pictures.qrc", "-o",
                                         home + "res/pictures.rcc"}),
                 0);
        QVERIFY(QResource::registerResource(home + "res/pictures.rcc"));
        const QImage good = LoadJpegResource("good");
        const QImage bad = LoadJpegResource("bad");
        // Unregistering comes before the checks on the images, because a failed check leaves the
        // test at once and the resource would stay registered for the next one. The loaded image
        // keeps its own decoded pixels.
        QVERIFY(QResource::unregisterResource(home + "res/pictures.rcc"));
        QCOMPARE(good.size(), QSize(40, 30));
        QVERIFY(bad.isNull());
    }

    void missingJpegResource()
    {
        QVERIFY(LoadJpegResource("no-such-picture").isNull());
        QVERIFY(LoadJpegResource(QString()).isNull());
    }

private:
    static void WriteFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }
};

// QImage works without a window system, so a plain core application is enough here.
QTEST_GUILESS_MAIN(TestJpegResource)
#include "TestJpegResource.moc"
