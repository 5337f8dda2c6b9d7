/*
 * Tries the help page itself first; only when that fails is the page located, to choose and fill
 * the error message.
 */
#include "common/HelpPage.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"

bool ShowHelpPage(const QString& helpFile, const QString& topic)
{
    if (ShowHtmlHelp(helpFile, topic))
        return true;
    const THelpPage page = LocateHelpPage(helpFile, topic);
    ShowErrorMsgFmt(page.Exists ? sidMsgNoBrowserForHelp : sidMsgHelpPageMissing, {page.File});
    return false;
}
