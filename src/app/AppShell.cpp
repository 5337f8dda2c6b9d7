#include "app/AppShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace {

QUrl UrlFor(const QString& target)
{
    // Addresses ("https:", "mailto:") pass as they are; anything else is a local path.
    const QUrl url(target);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(target);
}

bool OpenHelpPage(const QString& helpFile, const QString& topic)
{
    // The help is a folder of HTML pages installed beside the program under the name of the
    // help file without its extension ("Help.chm" -> "Help/"), or, for a development build,
    // the pages in the source tree.
    QString page = topic;
    QString anchor;
    const auto hash = page.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        anchor = page.mid(hash + 1);
        page.truncate(hash);
    }
    const QFileInfo info(helpFile);
    QStringList folders{info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('/')};
#ifdef KAVOREN_SOURCE_DIR
    folders << QStringLiteral(KAVOREN_SOURCE_DIR "/resources/help/");
#endif
    for (const QString& folder : folders) {
        const QString file = folder + page;
        if (!QFileInfo::exists(file))
            continue;
        QUrl url = QUrl::fromLocalFile(file);
        if (!anchor.isEmpty())
            url.setFragment(anchor);
        return QDesktopServices::openUrl(url);
    }
    return false;
}

} // namespace

TAppShell TAppShell::Default()
{
    TAppShell shell;
    shell.OpenDocument = [](const QString& target) { QDesktopServices::openUrl(UrlFor(target)); };
    shell.ShowHtmlHelp = OpenHelpPage;
    shell.WaitSeconds = [](int seconds) {
        if (seconds > 0)
            QThread::sleep(static_cast<unsigned long>(seconds));
    };
    shell.BrowseForFolder = [](const QString& title, const QString& start) {
        QString dir = QFileDialog::getExistingDirectory(nullptr, title, start);
        if (dir.isEmpty())
            return QString();
        dir = QDir::fromNativeSeparators(dir);
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        return dir;
    };
    shell.Now = [] { return QDateTime::currentDateTime(); };
    return shell;
}

TAppShell& AppShell()
{
    static TAppShell shell = TAppShell::Default();
    return shell;
}
