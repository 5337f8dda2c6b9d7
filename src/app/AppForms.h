#pragma once

#include "common/Version.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TBackupOptionsManager;

// The four start buttons of the main page.
enum class TMainButton { Backup, Restore, Viewer, AutoBackup };

// The menu buttons of the header and the items of their pop-up menus.
enum class TMenuItem {
    ProgramMenu,
    HelpMenu,
    ExtrasMenu,
    ProgramOptions,
    ProgramClose,
    HelpHelp,
    HelpWebpage,
    HelpFAQ,
    HelpSendMail,
    HelpInfo,
    ExtrasUpdate,
};

// The main window as the application manager drives it. The window itself lives in the GUI
// layer; this is all the manager needs to know of it.
class IMainForm
{
public:
    virtual ~IMainForm() = default;
    virtual void BindHandlers(std::function<void(TMainButton)> buttonClick,
                              std::function<void(TMenuItem)> menuClick) = 0;
    virtual void SetVersionText(const QString& text) = 0;
    virtual void SetStartButtonEnabled(TMainButton button, bool enabled) = 0;
    virtual void SetMenusEnabled(bool enabled) = 0;
    virtual void SetMenuButtonsVisible(bool visible) = 0;
    virtual void SetCloseButtonEnabled(bool enabled) = 0;
    // The folder boxes of the wizards and the viewer share one list of the count folders
    // chosen last, kept in the settings store under regKey and regValue.
    virtual void ShareRecentFolders(int count, const QString& regKey,
                                    const QString& regValue) = 0;
    // Client area of the given size; every page area placed where the main page is.
    virtual void ArrangePages(int width, int height) = 0;
    virtual void ShowMainPanel() = 0;
    virtual void HideViewerAndUpdatePanels() = 0;
    // Opens the pop-up menu of a menu button directly below it.
    virtual void PopupMenu(TMenuItem menuButton) = 0;
    virtual void ShowWindow() = 0;
    virtual void MinimizeApp() = 0;
    virtual void CloseWindow() = 0;
    // Files dropped on the window: accepts says which are taken, open gets the one dropped.
    virtual void BindFileDrop(std::function<bool(const QString&)> accepts,
                              std::function<void(const QString&)> open)
    {
        Q_UNUSED(accepts);
        Q_UNUSED(open);
    }
};

// The about box.
class IInfoScreen
{
public:
    virtual ~IInfoScreen() = default;
    virtual void SetProgramInfo(const QString& name, const TVersion& version,
                                const QDateTime& fileDate) = 0;
    virtual void SetExtraLines(const QString& subtitle, const QString& trademark) = 0;
    virtual void ShowModal() = 0;
};

// The file kinds the options dialog can register with the desktop.
enum class TFileKind { Backup, Parameter };

// What the add-on tab shows.
struct TAddOnView
{
    QString InstalledText;
    QString VersionText;
    QString ActiveText;
    QString ButtonCaption;
    bool ButtonEnabled = false;
    bool AutoRunEnabled = false;
    bool AutoRunChecked = true;
};

// The options dialog as the options manager drives it.
class IOptionsForm
{
public:
    virtual ~IOptionsForm() = default;
    // Shows the dialog modally; true when it was closed with OK.
    virtual bool Execute() = 0;
    virtual void HideUnusedTabs() = 0;
    // Object name of the tab to show first; empty for the default tab.
    virtual void SetInitialTab(const QString& tabName) = 0;
    virtual void OptionsToForm(TBackupOptionsManager& manager) = 0;
    virtual void FormToOptions(TBackupOptionsManager& manager) = 0;
    virtual void SetRegisterButton(TFileKind kind, bool enabled, const QString& caption) = 0;
    virtual void ShowAddOnState(const TAddOnView& view) = 0;
    virtual void SetPortablePaths(const QStringList& paths) = 0;
    virtual void AddPortablePath(const QString& path) = 0;
    // The entries in display order.
    virtual QStringList PortablePaths() const = 0;
    virtual void SetPortablePathStates(const QList<bool>& valid) = 0;

    // The help image asks for help on the active tab; the web link asks for the product page.
    std::function<void(IOptionsForm* form, const QString& anchor)> OnHelp;
    std::function<void()> OnWebLink;
};
