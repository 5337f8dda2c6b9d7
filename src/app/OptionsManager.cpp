/*
 * Moves the program's options between three places: the settings store, the fields of this object
 * and the options dialog. ShowOptions runs the full round: load from the store, fill the form, and
 * after confirmation take the form's values back and save them. The buttons of the dialog act at
 * once, outside that round, and refresh the part of the form they affect. The store's location,
 * the program file and the form come from the application manager; without a manager or a form the
 * dialog steps do nothing. The derived class adds the portable search folders by extending
 * OptionsToForm and FormToOptions.
 */
#include "app/OptionsManager.h"

#include "app/AppManager.h"
#include "app/FileTypeRegistration.h"
#include "app/Lockbridge.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "target/ThunderbirdPortableApplication.h"

#include <QFileInfo>

TBackupOptionsManager::TBackupOptionsManager(TBackupAppManager* appManager)
    : TBackupAppSubManager(appManager)
{
    // The settings key, the program name and the program file are read from the application
    // manager during this call, so they must be set before this object is created.
    LoadOptions();
}

TBackupOptionsManager::~TBackupOptionsManager()
{
    // The program's end: what was changed since the last save (the recent backup folder) stays.
    SaveOptions();
}

QString TBackupOptionsManager::SettingsKey() const
{
    return AppManager ? AppManager->SettingsKey : QString();
}

QString TBackupOptionsManager::MessagesKey() const
{
    return Location().MessagesKey();
}

TSettingsLocation TBackupOptionsManager::Location() const
{
    if (!AppManager)
        return {};
    return {AppManager->SettingsKey, AppManager->ProgramName};
}

QString TBackupOptionsManager::ProgramFile() const
{
    return AppManager ? AppManager->ProgramFile : QString();
}

IOptionsForm* TBackupOptionsManager::Form() const
{
    return AppManager ? AppManager->OptionsForm : nullptr;
}

void TBackupOptionsManager::LoadOptions()
{
    // Assigning through the base reference replaces the snapshot part alone; AddOnVersion belongs
    // to this class and is set separately below.
    static_cast<TOptionsSnapshot&>(*this) = ReadOptions(Location(), TMissingOption::WriteDefault);

    // The add-on is asked after the store's batch: announcing the path lets queued events run.
    AddOnInstalled = IsLockbridgeInstalled();
    // The state is not asked for when the add-on is absent, which saves a second connection
    // attempt.
    AddOnActive = AddOnInstalled && IsLockbridgeActive();
    AddOnVersion = TVersion(GetLockbridgeVersion());
    SendPathToLockbridge(ProgramFile());
}

void TBackupOptionsManager::SaveOptions()
{
    WriteOptions(*this, Location());
}

QString TBackupOptionsManager::FileExt(TFileKind kind)
{
    return kind == TFileKind::Backup ? QStringLiteral(".kvb") : QStringLiteral(".kvp");
}

QString TBackupOptionsManager::RegisterButtonCaption(TFileKind kind, bool registered)
{
    uint16_t id = 0;
    if (kind == TFileKind::Backup)
        id = registered ? sidBackupFileRegistered : sidRegisterBackupFile;
    else
        id = registered ? sidParameterFileRegistered : sidRegisterParameterFile;
    return GetStringFmt(id, {FileExt(kind)});
}

uint16_t TBackupOptionsManager::CompressionHintId(int level)
{
    if (level <= 0)
        return sidCompressionNone;
    // Both ends are tested before the ranges between them. Levels 1 to 3 then count as low, 4 to 6
    // as medium, and what is left, 7 and 8, as high. Level 8, for instance, fails all four tests
    // and reaches the last return.
    if (level >= 9)
        return sidCompressionMaximum;
    if (level <= 3)
        return sidCompressionLow;
    if (level <= 6)
        return sidCompressionMedium;
    return sidCompressionHigh;
}

TAddOnView TBackupOptionsManager::AddOnView() const
{
    TAddOnView view;
    if (AddOnInstalled) {
        view.InstalledText = GetString(sidYes);
        view.VersionText = AddOnVersion.ToString();
        view.ButtonEnabled = true;
        view.ActiveText = GetString(AddOnActive ? sidYes : sidNo);
        view.ButtonCaption = GetString(AddOnActive ? sidStop : sidStart);
        view.AutoRunEnabled = true;
        view.AutoRunChecked = DoAutoRun;
    } else {
        view.InstalledText = GetString(sidNo);
        view.VersionText = QStringLiteral("-");
        view.ButtonEnabled = false;
        view.ActiveText = GetString(sidNo);
        view.ButtonCaption = GetString(sidStart);
        view.AutoRunEnabled = false;
        // Without the add-on the box is shown ticked but disabled, whatever DoAutoRun holds; the
        // stored option itself is not changed here.
        view.AutoRunChecked = true;
    }
    return view;
}

void TBackupOptionsManager::OptionsToForm()
{
    IOptionsForm* form = Form();
    if (!form)
        return;
    form->OptionsToForm(*this);
    for (const TFileKind kind : {TFileKind::Backup, TFileKind::Parameter}) {
        // The desktop is asked each time the form is filled, and the entry must start this very
        // program file. An entry that starts another copy leaves the button enabled, so the type
        // can be registered again for this one.
        const bool registered = IsFileTypeRegistered(FileExt(kind), ProgramFile());
        form->SetRegisterButton(kind, !registered, RegisterButtonCaption(kind, registered));
    }
    form->ShowAddOnState(AddOnView());
}

void TBackupOptionsManager::FormToOptions()
{
    if (IOptionsForm* form = Form())
        form->FormToOptions(*this);
}

void TBackupOptionsManager::RegisterFileTypeClick(TFileKind kind)
{
    const QString typeName =
        AppManager && !AppManager->BackupFileType.isEmpty()
            ? (kind == TFileKind::Backup ? AppManager->BackupFileType : AppManager->ParamFileType)
            : QStringLiteral("Kavoren");
    const int icon = kind == TFileKind::Backup ? 1 : 2;
    if (RegisterFileType(FileExt(kind), typeName, icon, QStringLiteral("%1"), ProgramFile())) {
        // After a success the button is set directly to its registered state, without asking the
        // desktop again.
        if (IOptionsForm* form = Form())
            form->SetRegisterButton(kind, false, RegisterButtonCaption(kind, true));
    } else {
        ShowHintMsg(sidMsgExtensionNotRegistered);
    }
}

void TBackupOptionsManager::AddOnStartStopClick()
{
    if (AddOnInstalled) {
        if (AddOnActive)
            StopLockbridge();
        else
            StartLockbridge();
        // The state is asked again instead of being flipped, so a start or stop that had no effect
        // leaves the caption as it was.
        AddOnActive = IsLockbridgeActive();
    }
    if (IOptionsForm* form = Form())
        form->ShowAddOnState(AddOnView());
}

void TBackupOptionsManager::RestoreMessagesClick()
{
    RestoreAllMessages(*this, Location());
    // The form is filled again as a whole, since the fields may have changed with the messages.
    OptionsToForm();
}

void TBackupOptionsManager::ShowOptions()
{
    IOptionsForm* form = Form();
    if (!form)
        return;
    form->HideUnusedTabs();
    // The dialog begins with what the store holds, and field values not yet saved are replaced. If
    // the dialog is cancelled, the fields keep the values just loaded and nothing is written.
    LoadOptions();
    OptionsToForm();
    if (form->Execute()) {
        FormToOptions();
        SaveOptions();
    }
}

// ---------------------------------------------------------------------------------------------

TTBOptionsManager::TTBOptionsManager(TBackupAppManager* appManager)
    : TBackupOptionsManager(appManager)
{
}

// The checker is handed out by reference, so assigning to the result replaces it for the whole
// process. An empty function is allowed and makes CheckPortablePaths mark the folders as unusable.
std::function<bool(const QString&)>& TTBOptionsManager::PortablePathChecker()
{
    static std::function<bool(const QString&)> checker = [](const QString& folder) {
        return TThunderbirdPorableApplication::IsUsableFolder(folder);
    };
    return checker;
}

void TTBOptionsManager::OptionsToForm()
{
    TBackupOptionsManager::OptionsToForm();
    if (IOptionsForm* form = Form()) {
        // The paths must be in the form before the check, because CheckPortablePaths reads them
        // back from there and not from PortableSearchPaths.
        form->SetPortablePaths(PortableSearchPaths);
        CheckPortablePaths();
    }
}

void TTBOptionsManager::FormToOptions()
{
    TBackupOptionsManager::FormToOptions();
    if (IOptionsForm* form = Form())
        PortableSearchPaths = form->PortablePaths();
}

void TTBOptionsManager::CheckPortablePaths()
{
    IOptionsForm* form = Form();
    if (!form)
        return;
    QList<bool> states;
    const auto& checker = PortablePathChecker();
    // One state is appended per path in the form's order, so that position i of the states belongs
    // to path i. The checker is not run for a path that is no folder.
    for (const QString& path : form->PortablePaths())
        states.append(QFileInfo(path).isDir() && checker && checker(path));
    form->SetPortablePathStates(states);
}

void TTBOptionsManager::TestPortablePathsClick()
{
    CheckPortablePaths();
}

void TTBOptionsManager::AddPortablePathClick()
{
    IOptionsForm* form = Form();
    if (!form)
        return;
    const QString folder = BrowseForFolder(GetString(sidPortableProfileFolders), QString());
    // An empty result means that no folder was chosen, and the list stays as it is.
    if (folder.isEmpty())
        return;
    form->AddPortablePath(folder);
    CheckPortablePaths();
}

void TTBOptionsManager::ShowPortableOptions()
{
    if (IOptionsForm* form = Form()) {
        form->SetInitialTab(QStringLiteral("TBPortableTab"));
        ShowOptions();
        // The initial tab is cleared once the dialog has closed; otherwise a later plain
        // ShowOptions would open on the portable tab too.
        form->SetInitialTab(QString());
    }
}
