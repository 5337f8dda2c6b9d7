/*
 * Implements IShell on Qt's desktop services and folder dialog, so opening and choosing follow the
 * desktop in use.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

namespace {

// Qt's desktop services: xdg-open and the portal on Linux, the shell's "open" verb on Windows.
class TDesktopShell : public IShell
{
public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    QString BrowseForFolder(const QString& title, const QString& startFolder) override
    {
        QString folder = QFileDialog::getExistingDirectory(nullptr, title, startFolder,
                                                           QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return {};
        folder = QDir::fromNativeSeparators(folder);
        // Callers can append a file name directly. The root folder "/" already ends in a slash and
        // must not get a second one.
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
};

} // namespace

std::unique_ptr<IShell> CreateDefaultShell()
{
    return std::make_unique<TDesktopShell>();
}
