#pragma once

#include <QString>

// Opens a page of the program's help in the browser (helpFile and topic as for HelpPageUrl in
// common/SystemFunctions.h). Every Help button, F1, help link and the help menu come here, so
// that a page that cannot be shown is never passed over in silence: the user is told that no
// browser could be started, or that the page is missing, with the page's full path so it can be
// opened by hand. False when the page was not shown.
bool ShowHelpPage(const QString& helpFile, const QString& topic);
