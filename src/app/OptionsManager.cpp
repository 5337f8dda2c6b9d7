#include "app/OptionsManager.h"

#include "app/AppManager.h"
#include "app/FileTypeRegistration.h"
#include "app/Lockbridge.h"
#include "common/Messages.h"
#include "common/RegistryFunctions.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "target/ThunderbirdPortableApplication.h"

#include <QFileInfo>

namespace {

constexpr RootKey kRoot = RootKey::CurrentUser;

QString WithSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

QString ReadText(const QString& key, const QString& name, const QString& def)
{
    QString text;
    ReadString(kRoot, key, name, text, true, def);
    return text;
}

// A do-not-show-again flag: missing (or unreadable) means "show".
bool MessageFlagShows(const QString& messagesKey, uint16_t id)
{
    return ReadInteger(kRoot, messagesKey, QString::number(id), false, 1) != 0;
}

const uint16_t kAppActiveMsg = 10256;
const uint16_t kConfirmCancelBackupMsg = 10259;
const uint16_t kConfirmCancelRestoreMsg = 10260;

} // namespace

TBackupOptionsManager::TBackupOptionsManager(TBackupAppManager* appManager)
    : TBackupAppSubManager(appManager)
{
    m_defaultBackupFolder = ::DocumentsFolder() + QStringLiteral("Backups/");
    LoadOptions();
}

TBackupOptionsManager::~TBackupOptionsManager()
{
    if (!m_saved)
        TBackupOptionsManager::SaveOptions();
}

QString TBackupOptionsManager::SettingsKey() const
{
    return AppManager ? AppManager->SettingsKey : QString();
}

QString TBackupOptionsManager::MessagesKey() const
{
    QString key = SettingsKey();
    if (!key.endsWith(QLatin1Char('\\')))
        key += QLatin1Char('\\');
    return key + QStringLiteral("Messages\\");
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
    // A first start writes every default: the store is saved once, not once per value.
    BatchRegistryChanges([&] {
        const QString key = SettingsKey();
        const QString programName = AppManager ? AppManager->ProgramName : QString();

        OpenInViewer = ReadBool(kRoot, key, QStringLiteral("OpenInViewer"), true, true);
        AppDataFolder = WithSlash(ReadText(key, QStringLiteral("AppDataFolder"),
                                           ::AppDataFolder() + QStringLiteral("Dunmarel/") +
                                               programName + QLatin1Char('/')));

        Options.DefaultBackupFolder =
            WithSlash(ReadText(key, QStringLiteral("DefaultBackupFolder"), m_defaultBackupFolder));
        Options.RecentBackupFolder =
            WithSlash(ReadText(key, QStringLiteral("RecentBackupFolder"), QString()));
        Options.UseRecentBackupFolder =
            ReadBool(kRoot, key, QStringLiteral("UseRecentBackupFolder"), true, true);
        Options.DefaultRestoreFolder =
            WithSlash(ReadText(key, QStringLiteral("DefaultRestoreFolder"), m_defaultBackupFolder));
        Options.RecentRestoreFolder =
            WithSlash(ReadText(key, QStringLiteral("RecentRestoreFolder"), QString()));
        Options.UseRecentRestoreFolder =
            ReadBool(kRoot, key, QStringLiteral("UseRecentRestoreFolder"), true, true);
        Options.TempFolder = WithSlash(ReadText(key, QStringLiteral("TempFolder"), ::TempFolder()));
        const int level = ReadInteger(kRoot, key, QStringLiteral("CompressionLevel"), true, 1);
        Options.CompressionLevel = static_cast<uint8_t>(level < 0 || level > 9 ? 0 : level);
        Options.DoEnctyption = ReadBool(kRoot, key, QStringLiteral("DoEnctyption"), true, false);
        Options.DoCRCCheck = ReadBool(kRoot, key, QStringLiteral("DoCRCCheck"), true, true);
        Options.DoCompleteCheck =
            ReadBool(kRoot, key, QStringLiteral("DoCompleteCheck"), true, true);
        Options.AllwaysDoManualBackup =
            ReadBool(kRoot, key, QStringLiteral("AllwaysDoManualBackup"), true, false);

        DoSilentBackup = ReadBool(kRoot, key, QStringLiteral("DoSilentBackup"), true, true);
        DoDeleteCount = ReadBool(kRoot, key, QStringLiteral("DoDeleteCount"), true, true);
        DoDeleteAge = ReadBool(kRoot, key, QStringLiteral("DoDeleteAge"), true, true);
        DeleteCount = static_cast<uint16_t>(
            Clamp(ReadInteger(kRoot, key, QStringLiteral("DeleteCount"), true, 10), 0, 0xFFFF));
        DeleteAge = static_cast<uint16_t>(
            Clamp(ReadInteger(kRoot, key, QStringLiteral("DeleteAge"), true, 30), 0, 0xFFFF));

        const QString messages = MessagesKey();
        ShowAppActiveMsg = ReadBool(kRoot, key, QStringLiteral("ShowAppActiveMsg"), true, true) &&
                           MessageFlagShows(messages, kAppActiveMsg);
        ShowOverrideBackupMsg =
            ReadBool(kRoot, key, QStringLiteral("ShowOverrideBackupMsg"), true, true);
        ShowOverrideExistingMsg =
            ReadBool(kRoot, key, QStringLiteral("ShowOverrideExistingMsg"), true, true);
        ShowConfirmCancelMsg =
            ReadBool(kRoot, key, QStringLiteral("ShowConfirmCancelMsg"), true, true) &&
            MessageFlagShows(messages, kConfirmCancelBackupMsg) &&
            MessageFlagShows(messages, kConfirmCancelRestoreMsg);
        ShowParamfileInfoPage =
            ReadBool(kRoot, key, QStringLiteral("ShowParamfileInfoPage"), true, true);

        DoAutoRun = ReadBool(kRoot, key, QStringLiteral("DoAutoRun"), true, true);
        CloseOnlyWhenInactive =
            ReadBool(kRoot, key, QStringLiteral("CloseOnlyWhenInactive"), true, true);

        DoUpdateSearch = ReadBool(kRoot, key, QStringLiteral("DoUpdateSearch"), true, true);
        const int interval = ReadInteger(kRoot, key, QStringLiteral("SearchInterval"), true, 90);
        SearchInterval = static_cast<uint16_t>(interval <= 0 ? 90 : Clamp(interval, 1, 0xFFFF));
        UseProxySettings = ReadBool(kRoot, key, QStringLiteral("UseProxySettings"), true, false);
        ProxyUsername = ReadText(key, QStringLiteral("ProxyUsername"), QString());
        ProxyPassword = ReadText(key, QStringLiteral("ProxyPassword"), QString());
        ProxyPort = static_cast<uint16_t>(
            Clamp(ReadInteger(kRoot, key, QStringLiteral("ProxyPort"), true, 0), 0, 0xFFFF));
        ProxyName = ReadText(key, QStringLiteral("ProxyName"), QString());

        const int method =
            ReadInteger(kRoot, key, QStringLiteral("EncryptionMethod"), true, emAes256);
        EncryptionMethod = static_cast<TEncryptionMethod>(
            method < emZipCrypto || method > emAes256 ? emAes256 : method);
    });

    // The add-on is asked outside the batch: announcing the path lets queued events run.
    AddOnInstalled = IsLockbridgeInstalled();
    AddOnActive = AddOnInstalled && IsLockbridgeActive();
    AddOnVersion = TVersion(GetLockbridgeVersion());
    SendPathToLockbridge(ProgramFile());
}

void TBackupOptionsManager::SaveOptions()
{
    // One save of the store for all values: quicker, and never half of them written.
    BatchRegistryChanges([&] {
        const QString key = SettingsKey();
        WriteBool(kRoot, key, QStringLiteral("OpenInViewer"), OpenInViewer);
        WriteString(kRoot, key, QStringLiteral("AppDataFolder"), AppDataFolder);
        WriteString(kRoot, key, QStringLiteral("DefaultBackupFolder"), Options.DefaultBackupFolder);
        WriteString(kRoot, key, QStringLiteral("RecentBackupFolder"), Options.RecentBackupFolder);
        WriteBool(kRoot, key, QStringLiteral("UseRecentBackupFolder"),
                  Options.UseRecentBackupFolder);
        WriteString(kRoot, key, QStringLiteral("DefaultRestoreFolder"),
                    Options.DefaultRestoreFolder);
        WriteString(kRoot, key, QStringLiteral("RecentRestoreFolder"), Options.RecentRestoreFolder);
        WriteBool(kRoot, key, QStringLiteral("UseRecentRestoreFolder"),
                  Options.UseRecentRestoreFolder);
        WriteString(kRoot, key, QStringLiteral("TempFolder"), Options.TempFolder);
        WriteInteger(kRoot, key, QStringLiteral("CompressionLevel"), Options.CompressionLevel);
        WriteBool(kRoot, key, QStringLiteral("DoEnctyption"), Options.DoEnctyption);
        WriteBool(kRoot, key, QStringLiteral("DoCRCCheck"), Options.DoCRCCheck);
        WriteBool(kRoot, key, QStringLiteral("DoCompleteCheck"), Options.DoCompleteCheck);
        WriteBool(kRoot, key, QStringLiteral("AllwaysDoManualBackup"),
                  Options.AllwaysDoManualBackup);
        WriteBool(kRoot, key, QStringLiteral("DoSilentBackup"), DoSilentBackup);
        WriteBool(kRoot, key, QStringLiteral("DoDeleteCount"), DoDeleteCount);
        WriteBool(kRoot, key, QStringLiteral("DoDeleteAge"), DoDeleteAge);
        WriteInteger(kRoot, key, QStringLiteral("DeleteCount"), DeleteCount);
        WriteInteger(kRoot, key, QStringLiteral("DeleteAge"), DeleteAge);
        WriteBool(kRoot, key, QStringLiteral("ShowAppActiveMsg"), ShowAppActiveMsg);
        WriteBool(kRoot, key, QStringLiteral("ShowOverrideBackupMsg"), ShowOverrideBackupMsg);
        WriteBool(kRoot, key, QStringLiteral("ShowOverrideExistingMsg"), ShowOverrideExistingMsg);
        WriteBool(kRoot, key, QStringLiteral("ShowConfirmCancelMsg"), ShowConfirmCancelMsg);
        WriteBool(kRoot, key, QStringLiteral("ShowParamfileInfoPage"), ShowParamfileInfoPage);
        WriteBool(kRoot, key, QStringLiteral("DoAutoRun"), DoAutoRun);
        WriteBool(kRoot, key, QStringLiteral("CloseOnlyWhenInactive"), CloseOnlyWhenInactive);
        WriteBool(kRoot, key, QStringLiteral("DoUpdateSearch"), DoUpdateSearch);
        WriteInteger(kRoot, key, QStringLiteral("SearchInterval"), SearchInterval);
        WriteBool(kRoot, key, QStringLiteral("UseProxySettings"), UseProxySettings);
        WriteString(kRoot, key, QStringLiteral("ProxyUsername"), ProxyUsername);
        // The store is the user's own file, readable by the owner only.
        WriteString(kRoot, key, QStringLiteral("ProxyPassword"), ProxyPassword);
        WriteInteger(kRoot, key, QStringLiteral("ProxyPort"), ProxyPort);
        WriteString(kRoot, key, QStringLiteral("ProxyName"), ProxyName);
        WriteInteger(kRoot, key, QStringLiteral("EncryptionMethod"), EncryptionMethod);

        // A box checked in the dialog re-enables the message even when the user had turned it off
        // in the message itself.
        const QString messages = MessagesKey();
        if (ShowAppActiveMsg)
            DeleteValue(kRoot, messages, QString::number(kAppActiveMsg));
        if (ShowConfirmCancelMsg) {
            DeleteValue(kRoot, messages, QString::number(kConfirmCancelBackupMsg));
            DeleteValue(kRoot, messages, QString::number(kConfirmCancelRestoreMsg));
        }
    });
}

TOptionsSnapshot TBackupOptionsManager::Snapshot() const
{
    TOptionsSnapshot s;
    s.OpenInViewer = OpenInViewer;
    s.AppDataFolder = AppDataFolder;
    s.Options = Options;
    s.DoSilentBackup = DoSilentBackup;
    s.DoDeleteCount = DoDeleteCount;
    s.DoDeleteAge = DoDeleteAge;
    s.DeleteCount = DeleteCount;
    s.DeleteAge = DeleteAge;
    s.ShowAppActiveMsg = ShowAppActiveMsg;
    s.ShowOverrideBackupMsg = ShowOverrideBackupMsg;
    s.ShowOverrideExistingMsg = ShowOverrideExistingMsg;
    s.ShowConfirmCancelMsg = ShowConfirmCancelMsg;
    s.ShowParamfileInfoPage = ShowParamfileInfoPage;
    s.DoAutoRun = DoAutoRun;
    s.CloseOnlyWhenInactive = CloseOnlyWhenInactive;
    s.AddOnInstalled = AddOnInstalled;
    s.AddOnActive = AddOnActive;
    s.DoUpdateSearch = DoUpdateSearch;
    s.SearchInterval = SearchInterval;
    s.UseProxySettings = UseProxySettings;
    s.ProxyUsername = ProxyUsername;
    s.ProxyPassword = ProxyPassword;
    s.ProxyPort = ProxyPort;
    s.ProxyName = ProxyName;
    s.EncryptionMethod = EncryptionMethod;
    return s;
}

QString TBackupOptionsManager::FileExt(TFileKind kind)
{
    return kind == TFileKind::Backup ? QStringLiteral(".kvb") : QStringLiteral(".kvp");
}

QString TBackupOptionsManager::RegisterButtonCaption(TFileKind kind, bool registered)
{
    uint16_t id = 0;
    if (kind == TFileKind::Backup)
        id = registered ? 10637 : 10636;
    else
        id = registered ? 10639 : 10638;
    return GetStringFmt(id, {FileExt(kind)});
}

uint16_t TBackupOptionsManager::CompressionHintId(int level)
{
    if (level <= 0)
        return 10682;
    if (level >= 9)
        return 10683;
    if (level <= 3)
        return 10684;
    if (level <= 6)
        return 10686;
    return 10685;
}

TAddOnView TBackupOptionsManager::AddOnView() const
{
    TAddOnView view;
    if (AddOnInstalled) {
        view.InstalledText = GetString(1050);
        view.VersionText = AddOnVersion.ToString();
        view.ButtonEnabled = true;
        view.ActiveText = GetString(AddOnActive ? 1050 : 1051);
        view.ButtonCaption = GetString(AddOnActive ? 1055 : 1052);
        view.AutoRunEnabled = true;
        view.AutoRunChecked = DoAutoRun;
    } else {
        view.InstalledText = GetString(1051);
        view.VersionText = QStringLiteral("-");
        view.ButtonEnabled = false;
        view.ActiveText = GetString(1051);
        view.ButtonCaption = GetString(1052);
        view.AutoRunEnabled = false;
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
        if (IOptionsForm* form = Form())
            form->SetRegisterButton(kind, false, RegisterButtonCaption(kind, true));
    } else {
        ShowHintMsg(10395);
    }
}

void TBackupOptionsManager::AddOnStartStopClick()
{
    if (AddOnInstalled) {
        if (AddOnActive)
            StopLockbridge();
        else
            StartLockbridge();
        AddOnActive = IsLockbridgeActive();
    }
    if (IOptionsForm* form = Form())
        form->ShowAddOnState(AddOnView());
}

void TBackupOptionsManager::RestoreMessagesClick()
{
    const QString key = SettingsKey();
    for (const char* name : {"ShowAppActiveMsg", "ShowOverrideBackupMsg", "ShowOverrideExistingMsg",
                             "ShowConfirmCancelMsg", "ShowParamfileInfoPage"})
        WriteBool(kRoot, key, QString::fromLatin1(name), true);
    DeleteKey(kRoot, MessagesKey());
    ShowAppActiveMsg = true;
    ShowOverrideBackupMsg = true;
    ShowOverrideExistingMsg = true;
    ShowConfirmCancelMsg = true;
    ShowParamfileInfoPage = true;
    OptionsToForm();
}

void TBackupOptionsManager::ShowOptions()
{
    IOptionsForm* form = Form();
    if (!form)
        return;
    form->HideUnusedTabs();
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
    // The base constructor loaded through its own slot; the portable paths come now.
    QString stored;
    ReadString(kRoot, SettingsKey(), QStringLiteral("TBPortableSearchPath"), stored, true,
               QString());
    PortableSearchPaths = stored.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

TTBOptionsManager::~TTBOptionsManager()
{
    TTBOptionsManager::SaveOptions();
    m_saved = true;
}

std::function<bool(const QString&)>& TTBOptionsManager::PortablePathChecker()
{
    static std::function<bool(const QString&)> checker = [](const QString& folder) {
        return TThunderbirdPorableApplication::IsUsableFolder(folder);
    };
    return checker;
}

void TTBOptionsManager::LoadOptions()
{
    TBackupOptionsManager::LoadOptions();
    QString stored;
    ReadString(kRoot, SettingsKey(), QStringLiteral("TBPortableSearchPath"), stored, true,
               QString());
    PortableSearchPaths = stored.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

void TTBOptionsManager::SaveOptions()
{
    TBackupOptionsManager::SaveOptions();
    WriteString(kRoot, SettingsKey(), QStringLiteral("TBPortableSearchPath"),
                PortableSearchPaths.join(QLatin1Char('|')));
}

TOptionsSnapshot TTBOptionsManager::Snapshot() const
{
    TOptionsSnapshot s = TBackupOptionsManager::Snapshot();
    s.PortableSearchPaths = PortableSearchPaths;
    return s;
}

void TTBOptionsManager::OptionsToForm()
{
    TBackupOptionsManager::OptionsToForm();
    if (IOptionsForm* form = Form()) {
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
    const QString folder = BrowseForFolder(GetString(24452), QString());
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
        form->SetInitialTab(QString());
    }
}
