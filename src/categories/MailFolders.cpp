#include "categories/MailFolders.h"

#include "categories/RestoredMailFolders.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "mailstore/StoreFormat.h"
#include "platform/Clock.h"
#include "prefs/PrefsFile.h"
#include "target/ThunderbirdApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringBuilder>

Q_LOGGING_CATEGORY(lcMailFolders, "kavoren.mailfolders")

namespace {

const QString kServerRoot = QStringLiteral("mail.server");
const QString kStoreInfos = QStringLiteral("TBMailStoreInfos");
const QString kProfD = QStringLiteral("[ProfD]");

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "Kavoren Storage/2026-01-31_12-00-00/" as Thunderbird keeps a folder path on disk:
// "Kavoren Storage.sbd/2026-01-31_12-00-00.sbd/".
QString AsSubfolderPath(const QString& folderName)
{
    QString path;
    for (const QString& part : SplitText(QStringLiteral("/"), folderName))
        path += part + QStringLiteral(".sbd/");
    return path;
}

// Folders whose removal would take more than a mail store with it.
bool IsProtectedFolder(const QString& folder, const QString& profilePath)
{
    const QString path = IncludeTrailingBackslash(QDir::cleanPath(folder));
    if (path == QLatin1String("/") ||
        path == IncludeTrailingBackslash(QDir::cleanPath(QDir::homePath())))
        return true;
    if (profilePath.isEmpty())
        return false;
    return IncludeTrailingBackslash(QDir::cleanPath(profilePath)).startsWith(path);
}

// What sets the five categories apart, by account kind.
struct TMailCategoryConstants
{
    const char* ID;
    uint16_t NameId;
    const char* OlderName;
    const char* ArchiveFolder;
    const char* AccountType;
    TTBMailStoreClass StoreClass;
};

const TMailCategoryConstants& KindConstants(uint8_t kind)
{
    static const TMailCategoryConstants kConstants[] = {
        {"TB_LocalFolders", sidCatLocalFolders, "Lokale Ordner", "MailFolders/Local Folders/",
         "none", &NewMailStore<TTBMailStore>},
        {"TB_POP3Folders", sidCatPOP3Folders, "POP3 Ordner", "MailFolders/POP3/", "pop3",
         &NewMailStore<TTBPOP3MailStore>},
        {"TB_IMAPFolders", sidCatIMAPFolders, "IMAP Ordner", "MailFolders/IMAP/", "imap",
         &NewMailStore<TTBIMAPMailStore>},
        {"TB_NewsFolders", sidCatNewsFolders, "News Ordner", "MailFolders/News/", "nntp",
         &NewMailStore<TTBNewsStore>},
        {"TB_RSSFolders", sidCatRSSFolders, "RSS Ordner", "MailFolders/RSS/", "rss",
         &NewMailStore<TTBRSSStore>},
    };
    return kConstants[kind <= akRSS ? kind : uint8_t(akLocalFolders)];
}

// Whether an account that Thunderbird lists in its account manager uses the server.
bool IsListedServer(const TTBPrefsFile& prefs, const QString& serverKey)
{
    for (const QString& account : prefs.GetValueList(QStringLiteral("mail.accountmanager"),
                                                     QStringLiteral("accounts")))
        if (prefs.GetValue(QStringLiteral("mail.account.") + account, QStringLiteral("server")) ==
            serverKey)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void TTBMailFolders::InitCategory()
{
    TBackupCategory::InitCategory();
    Stores.Clear();
    LinkedAccountsName.clear();
}

void TTBMailFolders::InitKind(uint8_t kind)
{
    TTBMailFolders::InitCategory();
    const TMailCategoryConstants& constants = KindConstants(kind);
    CategoryID = QString::fromLatin1(constants.ID);
    CategoryName = GetString(constants.NameId);
    ArchiveFolder = QString::fromLatin1(constants.ArchiveFolder);
    AccountType = QString::fromLatin1(constants.AccountType);
    StoreClass = constants.StoreClass;
}

bool TTBMailFolders::HandlesServerType(const QString& type) const
{
    // Exchange accounts keep an offline copy as IMAP accounts do, and go with them.
    if (AccountType == QLatin1String("imap"))
        return IsImapLikeServerType(type);
    return type == AccountType;
}

bool TTBMailFolders::HasData() const
{
    // An account whose store holds no mail yet is still worth its settings.
    if (!Files.isEmpty())
        return true;
    for (const auto& store : Stores)
        if (!store->Accounts.IsEmpty())
            return true;
    return false;
}

TTBPrefsFile* TTBMailFolders::PrefsOf(TAppProfile* profile)
{
    auto* thunderbird = dynamic_cast<TThunderbirdProfile*>(profile);
    return thunderbird ? thunderbird->PrefsFile() : nullptr;
}

void TTBMailFolders::CollectProfileFiles()
{
    TTBPrefsFile* prefs = PrefsOf(Profile);
    if (!prefs || !prefs->KeyExists(kServerRoot))
        return;
    const QString profilePath = Profile->ProfilePath;
    const QString localServer = prefs->GetValue(QStringLiteral("mail.accountmanager"),
                                                QStringLiteral("localfoldersserver"));

    for (const QString& key : prefs->GetChildren(kServerRoot, false, true)) {
        const QString node = kServerRoot + QLatin1Char('.') + key;
        QString name = prefs->GetValue(node, QStringLiteral("name"));
        if (name.isEmpty())
            name = prefs->GetValue(node, QStringLiteral("hostname"));

        // The relative value survives a profile that was moved or copied; the absolute one is
        // what older versions wrote alone.
        const QString relative = prefs->GetValue(node, QStringLiteral("directory-rel"));
        QString dir = relative;
        if (!profilePath.isEmpty())
            dir.replace(kProfD, profilePath);
        if (dir.isEmpty() || dir.startsWith(kProfD) || !QFileInfo(dir).isDir())
            dir = prefs->GetValue(node, QStringLiteral("directory"));
        if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
            // An account Thunderbird lists whose folder it has not made yet still has its
            // settings to keep; a server left behind by a removed account has not.
            if (!IsListedServer(*prefs, key))
                continue;
            if (relative.startsWith(kProfD) && !profilePath.isEmpty())
                dir = IncludeTrailingBackslash(profilePath) + relative.mid(kProfD.size());
            if (dir.isEmpty())
                continue;
        }

        // "[ProfD]../Mail" names a store beside the profile; in its plain form, as Thunderbird
        // reads it, it is the folder a restore writes into and compares with.
        if (QDir::isAbsolutePath(dir))
            dir = QDir::cleanPath(dir);

        const QString type = prefs->GetValue(node, QStringLiteral("type"));
        if (!HandlesServerType(type) || (type == QLatin1String("none") && key != localServer))
            continue;

        std::unique_ptr<TTBMailStore> store = StoreClass();
        store->Create(name, key, dir, prefs, profilePath);
        // A server deferred to another account has no accounts of its own: its mail and its
        // account belong to the store it is deferred to.
        if (store->Accounts.IsEmpty() && key != localServer)
            continue;
        AddStore(std::move(store));
    }
}

void TTBMailFolders::AddStore(std::unique_ptr<TTBMailStore> store)
{
    // Reserved at once: grown by appending, a list of a hundred thousand files holds room for
    // nearly twice that.
    Files.reserve(Files.size() + store->AllFiles.size() + store->SpecialFiles.size());
    Files.append(store->AllFiles);
    Files.append(store->SpecialFiles);
    Stores.Add(std::move(store));
}

QStringList TTBMailFolders::GetStoreFolders()
{
    const TBackupFileStructure* structure = BackupStructure();
    return structure ? structure->ListFolders(ArchiveFolder, false, false) : QStringList();
}

void TTBMailFolders::CollectBackupFiles()
{
    const TBackupFileStructure* structure = BackupStructure();
    if (!structure || !structure->DirectoryExists(ArchiveFolder))
        return;
    for (const QString& dir : GetStoreFolders()) {
        std::unique_ptr<TTBMailStore> store = StoreClass();
        store->CreateFromBackup(*structure, dir, LinkedAccountsName);
        AddStore(std::move(store));
    }
}

TMailStoreProcessingInfo* TTBMailFolders::InfoAt(int index) const
{
    return ProcessingInfos ? ProcessingInfos->Get(index) : nullptr;
}

int TTBMailFolders::InfoCount() const
{
    return ProcessingInfos ? ProcessingInfos->Count() : 0;
}

bool TTBMailFolders::SameFile(const QString& a, const QString& b) const
{
    return !a.isEmpty() && a.compare(b, FileNameCase()) == 0;
}

QStringList TTBMailFolders::GetFileList()
{
    QStringList list;
    if (InfoCount() == 0)
        return list;
    if (!FromBackup)
        WriteLinkedAccountsFiles();
    for (int i = 0; i < InfoCount(); ++i) {
        const TMailStoreProcessingInfo* info = InfoAt(i);
        list.append(info->SelectedFiles);
        QString accounts;
        if (FromBackup) {
            if (!info->SelectedAccounts.isEmpty() && info->Store)
                accounts = info->Store->LinkedAccountsFile;
        } else if (QFileInfo(info->LinkedAccountsFile).isFile()) {
            accounts = info->LinkedAccountsFile;
        }
        // Backups of the older format keep the accounts of all stores in one entry.
        if (!accounts.isEmpty() && !list.contains(accounts))
            list.append(accounts);
    }
    return list;
}

void TTBMailFolders::WriteLinkedAccountsFiles()
{
    if (FromBackup)
        return;
    for (int i = 0; i < InfoCount(); ++i) {
        TMailStoreProcessingInfo* info = InfoAt(i);
        if (!info->Store)
            continue;
        const QString path =
            info->Store->WriteLinkedAccounts(ProgramTempFolder(), info->SelectedAccounts);
        if (!path.isEmpty())
            info->LinkedAccountsFile = path;
    }
}

int TTBMailFolders::FindInfo(const QString& fileName, bool forRestore)
{
    // An info must name one of this category's stores: the archive layout and the restore
    // paths are made from it.
    auto matches = [&](const TMailStoreProcessingInfo* info) {
        if (!info->Store || Stores.IndexOf(info->Store) < 0)
            return false;
        if (info->SelectedFilesIndex.Contains(info->SelectedFiles, fileName))
            return true;
        if (!forRestore && SameFile(info->LinkedAccountsFile, fileName))
            return true;
        return SameFile(info->Store->LinkedAccountsFile, fileName);
    };
    if (CurrentInfo >= 0 && CurrentInfo < InfoCount() && matches(InfoAt(CurrentInfo)))
        return CurrentInfo;
    CurrentInfo = -1;
    for (int i = 0; i < InfoCount(); ++i) {
        if (matches(InfoAt(i))) {
            CurrentInfo = i;
            break;
        }
    }
    return CurrentInfo;
}

bool TTBMailFolders::ContainsFile(const QString& name) const
{
    for (const auto& store : Stores) {
        if (store->HoldsFile(name) || SameFile(store->LinkedAccountsFile, name))
            return true;
    }
    return false;
}

QString TTBMailFolders::GetArchiveFileName(const QString& fileName)
{
    // A file outside the selection has no place in the archive; stored under an empty or
    // made-up name it would be unusable, so the creator is told as for any foreign file.
    const int index = FindInfo(fileName, false);
    if (index < 0)
        RaiseFileNotInCategory(fileName);
    const TMailStoreProcessingInfo* info = InfoAt(index);
    const QString storeDir = info->Store->Directory;
    const QString sub = StoresInSubfolders()
                            ? QStringLiteral("Store") +
                                  QString::number(Stores.IndexOf(info->Store)) + QLatin1Char('/')
                            : QString();
    if (SameFile(info->LinkedAccountsFile, fileName))
        return ArchiveFolder + sub + QLatin1String(kLinkedAccountsName);
    if (fileName.startsWith(storeDir))
        return ArchiveFolder % sub % QStringView(fileName).mid(storeDir.size());
    return ArchiveFolder + sub + FileNamePart(fileName);
}

QString TTBMailFolders::GetEntryComment(const QString& fileName)
{
    const int index = FindInfo(fileName, false);
    if (index < 0)
        RaiseFileNotInCategory(fileName);
    const TTBMailStore* store = InfoAt(index)->Store;
    const std::unique_ptr<TFileInfoIni> infos =
        TFileInfoIni::CreateFromText(TBackupCategory::GetEntryComment(fileName));
    infos->WriteString(kStoreInfos, QStringLiteral("StoreRoot"), store->Directory, true);
    infos->WriteString(kStoreInfos, QStringLiteral("Name"), store->StoreName, true);
    infos->WriteString(kStoreInfos, QStringLiteral("ID"), store->ServerKey, true);
    // Told apart from the folder files alone only once a folder holds messages.
    if (store->Maildir)
        infos->WriteString(kStoreInfos, QStringLiteral("StoreFormat"), QStringLiteral("maildir"),
                           true);
    return infos->SaveToText();
}

bool TTBMailFolders::BeforeBackup()
{
    CurrentInfo = -1;
    return true;
}

void TTBMailFolders::FinishBackup()
{
    if (FromBackup)
        return;
    for (int i = 0; i < InfoCount(); ++i) {
        TMailStoreProcessingInfo* info = InfoAt(i);
        if (info->LinkedAccountsFile.isEmpty())
            continue;
        QFile::remove(info->LinkedAccountsFile);
        if (info->Store && info->Store->LinkedAccountsFile == info->LinkedAccountsFile)
            info->Store->LinkedAccountsFile.clear();
        info->LinkedAccountsFile.clear();
    }
}

QString TTBMailFolders::RestoreFolderOf(const TMailStoreProcessingInfo& info) const
{
    const QString root = IncludeTrailingBackslash(info.RestoreRoot);
    if (info.RestoreType == msrtLoadToImportFolder && !root.isEmpty())
        return root + AsSubfolderPath(ImportFolderName);
    return root;
}

bool TTBMailFolders::MayReplaceRestoreRoot(const TMailStoreProcessingInfo& info) const
{
    const QString root = ExcludeTrailingBackslash(info.RestoreRoot);
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return false;
    const QString profilePath = TargetCategory && TargetCategory->Profile
                                    ? TargetCategory->Profile->ProfilePath
                                    : QString();
    if (QFileInfo::exists(root) && IsProtectedFolder(root, profilePath)) {
        qCWarning(lcMailFolders) << "not replacing" << root << "- it holds more than a mail store";
        return false;
    }
    return true;
}

bool TTBMailFolders::BecomesLocalFolders(const TMailStoreProcessingInfo& info,
                                         const TTBPrefsFile& targetPrefs)
{
    if (info.RestoreType != msrtCreateNewStoreFolder || !info.Store ||
        info.Store->StoreKind != akLocalFolders)
        return false;
    const QString server = targetPrefs.GetValue(QStringLiteral("mail.accountmanager"),
                                                QStringLiteral("localfoldersserver"));
    return server.isEmpty() || !targetPrefs.KeyExists(kServerRoot + QLatin1Char('.') + server);
}

bool TTBMailFolders::BeforeRestore()
{
    CurrentInfo = -1;
    AddedAccounts = 0;
    ReusedAccounts = 0;
    m_blockedInfos.clear();
    m_importedInfos.clear();
    m_convertedInfos.clear();
    m_extractedAccountFiles.clear();

    // One import folder per restore; a second restore within the same second gets the next.
    QDateTime stamp = TheClock().Now();
    auto importFolderTaken = [&] {
        for (int i = 0; i < InfoCount(); ++i) {
            const TMailStoreProcessingInfo* info = InfoAt(i);
            if (info->RestoreType == msrtLoadToImportFolder &&
                QFileInfo::exists(RestoreFolderOf(*info)))
                return true;
        }
        return false;
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        ImportFolderName = GetString(sidStorageFolderName) +
                           stamp.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QLatin1Char('/');
        if (!importFolderTaken())
            break;
        stamp = stamp.addSecs(1);
    }

    bool ok = true;
    for (int i = 0; i < InfoCount(); ++i) {
        const TMailStoreProcessingInfo* info = InfoAt(i);
        bool ready = true;
        switch (info->RestoreType) {
        case msrtNoRestore:
            continue;
        case msrtLoadToImportFolder:
            // The target store stays as it is; the new import folder comes with the files.
            ready = QDir::isAbsolutePath(info->RestoreRoot);
            break;
        case msrtOverrideExistingStore:
        case msrtCreateNewStoreFolder:
            // The old store stays until the new one is complete beside it.
            ready = MayReplaceRestoreRoot(*info);
            if (ready)
                ReplacedFolders << ExcludeTrailingBackslash(QDir::cleanPath(info->RestoreRoot));
            break;
        }
        if (!ready) {
            m_blockedInfos.insert(info);
            ok = false;
        }
    }
    return ok;
}

QString TTBMailFolders::GetRestoreFileName(const QString& entryName, const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    const int index = FindInfo(entryName, true);
    if (index < 0)
        throw EBackupCategoryError(QStringLiteral("Category Error"));
    TMailStoreProcessingInfo* info = InfoAt(index);
    const TTBMailStore* store = info->Store;

    if (SameFile(store->LinkedAccountsFile, entryName)) {
        const QString path = ProgramTempFolder() + QStringLiteral("LinkedAccounts_") +
                             RandomHexText(32) + QStringLiteral(".prefs");
        // Every store that shares the entry (older backups) takes the one extracted file.
        for (int i = 0; i < InfoCount(); ++i)
            if (InfoAt(i)->Store && SameFile(InfoAt(i)->Store->LinkedAccountsFile, entryName))
                InfoAt(i)->LinkedAccountsFile = path;
        m_extractedAccountFiles.append(path);
        return path;
    }

    // Written into a folder that still holds the old store, the restore would mix the two.
    if (m_blockedInfos.contains(info))
        throw EBackupCategoryError(sidStoreFolderNotMovedAside, {info->RestoreRoot});
    if (!entryName.startsWith(store->Directory, FileNameCase()))
        throw EUnsafeEntryName(entryName);
    return RestorePathBelow(RestoreFolderOf(*info), entryName.mid(store->Directory.size()),
                            entryName);
}

bool TTBMailFolders::FinishExtraction()
{
    TTBPrefsFile* targetPrefs = TargetCategory ? PrefsOf(TargetCategory->Profile) : nullptr;
    for (int i = 0; i < InfoCount(); ++i) {
        TMailStoreProcessingInfo* info = InfoAt(i);
        if (info->RestoreType == msrtNoRestore || m_blockedInfos.contains(info) ||
            info->RestoreRoot.isEmpty())
            continue;

        const bool maildir = info->Store && info->Store->Maildir;
        const bool targetMaildir = info->RestoreStore ? info->RestoreStore->Maildir : maildir;
        const QString restored = info->RestoreType == msrtLoadToImportFolder
                                     ? RestoreFolderOf(*info)
                                     : info->RestoreRoot;
        if (info->RestoreType == msrtLoadToImportFolder) {
            // Only the import folder and the two folders that lead to it are completed; the
            // target store's own folders stay exactly as they were.
            const QString storage = IncludeTrailingBackslash(info->RestoreRoot) +
                                    AsSubfolderPath(GetString(sidStorageFolderName));
            AddMissingFolderFor(storage, targetMaildir);
            AddMissingFolderFor(RestoreFolderOf(*info), targetMaildir);
        }
        RepairRestoredFolders(restored, maildir);
        // Into an existing store of the other form: Thunderbird reads a store in the form its
        // account is set to and would not show the restored messages.
        if (info->RestoreStore && targetMaildir != maildir && !m_convertedInfos.contains(info)) {
            m_convertedInfos.insert(info);
            if (!(targetMaildir ? ConvertMboxToMaildir(restored) : ConvertMaildirToMbox(restored)))
                FailedFiles.append(restored);
        }

        // The loader may finish a category more than once when its entries are not stored
        // together; the accounts must be added only once.
        if (!targetPrefs || !info->Store || m_importedInfos.contains(info))
            continue;
        m_importedInfos.insert(info);
        const QString root = ExcludeTrailingBackslash(info->RestoreRoot);
        QString deferServer = info->RestoreStore ? info->RestoreStore->ServerKey : QString();
        if (BecomesLocalFolders(*info, *targetPrefs))
            deferServer = targetPrefs->AddLocalFolders(info->Store->StoreName, root, maildir);
        if (!info->SelectedAccounts.isEmpty()) {
            QStringList accounts = info->SelectedAccounts;
            const TAccountImport import =
                targetPrefs->ImportAccounts(info->Store->Prefs, accounts, deferServer, root);
            AddedAccounts += import.Added.size();
            ReusedAccounts += import.Reused.size();
            ImportedIdentities.insert(import.Identities);
        }
    }
    return true;
}

bool TTBMailFolders::FinishRestore()
{
    // The account preferences were imported from the store itself; the extracted copies are
    // not needed once the restore has ended.
    for (const QString& file : std::as_const(m_extractedAccountFiles))
        QFile::remove(file);
    m_extractedAccountFiles.clear();
    return TBackupCategory::FinishRestore();
}

QStringList TTBMailFolders::GetSelectedItems()
{
    QStringList items;
    for (int i = 0; i < InfoCount(); ++i) {
        const TMailStoreProcessingInfo* info = InfoAt(i);
        items.append(info->SelectedFiles);
        for (const QString& account : info->SelectedAccounts)
            items.append(QLatin1String(kSelectedAccountMarker) + account);
    }
    return items;
}

// ---------------------------------------------------------------------------------------------

void TTBLocalFolders::InitCategory()
{
    InitKind(akLocalFolders);
}

QStringList TTBLocalFolders::GetStoreFolders()
{
    return {ArchiveFolder};
}

void TTBPOP3Folders::InitCategory()
{
    InitKind(akPOP3);
}

void TTBIMAPFolders::InitCategory()
{
    InitKind(akIMAP);
}

void TTBNewsFolders::InitCategory()
{
    InitKind(akNews);
}

void TTBRSSFolders::InitCategory()
{
    InitKind(akRSS);
}

// ---------------------------------------------------------------------------------------------

void TTBMailFoldersVx::InitOlderKind(uint8_t kind)
{
    InitKind(kind);
    // Older backups keep every store below one folder and all their accounts in one entry.
    CategoryName = QString::fromUtf8(KindConstants(kind).OlderName);
    ArchiveFolder = QStringLiteral("Mailordner/");
    LinkedAccountsName = QStringLiteral("E-Maildaten/E-Mailkonten.kvz");
}

QStringList TTBMailFoldersVx::GetStoreFolders()
{
    QStringList folders;
    const TBackupFileStructure* structure = BackupStructure();
    if (!structure)
        return folders;
    const QString typeLine = QStringLiteral("Typ=") + AccountType;
    for (const QString& dir : structure->ListFolders(ArchiveFolder, false, false)) {
        const QStringList files = structure->ListFiles(dir, true);
        const TContentFile* first = files.isEmpty() ? nullptr : structure->FindEntry(files.first());
        if (first && first->Comment()
                         .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))
                         .contains(typeLine))
            folders.append(dir);
    }
    return folders;
}

void TTBLocalFoldersVx::InitCategory()
{
    InitOlderKind(akLocalFolders);
}

void TTBPOP3FoldersVx::InitCategory()
{
    InitOlderKind(akPOP3);
}

void TTBIMAPFoldersVx::InitCategory()
{
    InitOlderKind(akIMAP);
}

void TTBNewsFoldersVx::InitCategory()
{
    InitOlderKind(akNews);
}

void TTBRSSFoldersVx::InitCategory()
{
    InitOlderKind(akRSS);
}
