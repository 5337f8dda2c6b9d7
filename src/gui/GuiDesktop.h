#pragma once

#include "platform/Desktop.h"

// The desktop through Qt's desktop services (xdg-open or the portal on Linux, the shell's
// "open" verb on Windows) and its folder dialog. The program installs it once the
// QApplication exists.
class TGuiDesktop : public IDesktop
{
public:
    bool OpenDocument(const QString& target) override;
    bool ShowHtmlHelp(const QString& helpFile, const QString& topic) override;
    QString BrowseForFolder(const QString& title, const QString& startFolder) override;
};
