#pragma once

#include "platform/Desktop.h"

#include <QString>
#include <QStringList>
#include <functional>

// Stands in for the desktop while it lives: records what would have been opened, and answers
// the folder chooser as the test says.
class TRecordingDesktop
{
public:
    TRecordingDesktop();
    ~TRecordingDesktop();
    TRecordingDesktop(const TRecordingDesktop&) = delete;
    TRecordingDesktop& operator=(const TRecordingDesktop&) = delete;

    // Targets handed to OpenDocument, in order.
    QStringList Opened;
    // Help requests as "<help file>::/<topic>".
    QStringList HelpTopics;
    // Titles of the folder choosers shown.
    QStringList FolderTitles;
    // What OpenDocument and ShowHtmlHelp answer.
    bool Answer = true;
    // The folder chooser's answer for (title, start folder); "" (cancelled) when unset.
    std::function<QString(const QString& title, const QString& startFolder)> ChooseFolder;
};
