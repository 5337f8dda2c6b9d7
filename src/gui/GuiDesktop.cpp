/*
 * Hands documents and help pages to the desktop as URLs and lets the user pick a folder.
 */
#include "gui/GuiDesktop.h"

#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

namespace {

// An empty URL counts as failure and never reaches the desktop.
bool OpenUrl(const QUrl& url)
{
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

} // namespace

bool TGuiDesktop::OpenDocument(const QString& target)
{
    return OpenUrl(DocumentUrl(target));
}

bool TGuiDesktop::ShowHtmlHelp(const QString& helpFile, const QString& topic)
{
    return OpenUrl(HelpPageUrl(helpFile, topic));
}

QString TGuiDesktop::BrowseForFolder(const QString& title, const QString& startFolder)
{
    QString folder =
        QFileDialog::getExistingDirectory(nullptr, title, startFolder, QFileDialog::ShowDirsOnly);
    // Cancelling must stay empty, without a backslash added.
    if (folder.isEmpty())
        return {};
    return IncludeTrailingBackslash(QDir::fromNativeSeparators(folder));
}
