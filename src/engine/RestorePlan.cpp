#include "engine/RestorePlan.h"

#include "categories/BackupCategory.h"
#include "categories/FirefoxBookmarks.h"
#include "categories/MailFolders.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "engine/JobReporter.h"
#include "target/BackupTargetApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRestorePlan, "kavoren.engine.restoreplan")

namespace {

// A folder name made of the store's name: no separators, no leading dot.
QString FolderNameOf(const QString& storeName)
{
    QString name = storeName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Mail") : name;
}

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

TTBMailFolders* MailCategory(const TAppProfile& profile, int index)
{
    return index < profile.CategoryCount ? dynamic_cast<TTBMailFolders*>(profile.GetCategory(index))
                                         : nullptr;
}

} // namespace

QList<qint16> MapFirefoxProfiles(const QStringList& backupNames, const QStringList& targetNames)
{
    if (backupNames.size() <= 1 && targetNames.size() <= 1)
        return QList<qint16>(backupNames.size(), targetNames.isEmpty() ? -1 : 0);
    QList<qint16> map;
    for (const QString& name : backupNames)
        map.append(qint16(targetNames.indexOf(name)));
    return map;
}

TRestorePlan::TRestorePlan(TAppProfile& backup, TAppProfile& target, TJobReporter& reporter)
    : CategoryFlags(backup.CategoryCount, false), m_backup(backup), m_target(target),
      m_reporter(reporter)
{
    for (int i = 0; i < kMailCategoryCount; ++i) {
        if (TTBMailFolders* mail = MailCategory(backup, i))
            MailGroups[i].AddStores(mail->Stores, true);
        // Local and POP3 stores are offered to each other: both are folders on this computer.
        const QList<int> targets = i == akLocalFolders ? QList<int>{akLocalFolders, akPOP3}
                                   : i == akPOP3       ? QList<int>{akPOP3, akLocalFolders}
                                                       : QList<int>{i};
        for (int t : targets)
            if (TTBMailFolders* mail = MailCategory(target, t))
                MailGroups[i].AddTargetStores(mail->Stores);
        // A new store starts in the store's own folder where that folder is on this computer.
        for (int s = 0; s < MailGroups[i].Count(); ++s) {
            TMailStoreChoice& store = MailGroups[i].Store(s);
            if (!store.Store()->Directory.isEmpty() && QFileInfo(store.Store()->Directory).isDir())
                store.SetNewStoreFolder(store.Store()->Directory);
        }
    }
    FirefoxMap = MapFirefoxProfiles(FirefoxBackupProfiles(), FirefoxTargetProfiles());
}

bool TRestorePlan::CategoryHasData(int index) const
{
    if (index < 0 || index >= m_backup.CategoryCount)
        return false;
    const TBackupCategory* category = m_backup.GetCategory(index);
    return category && category->HasData();
}

bool TRestorePlan::IsCategorySelected(int index) const
{
    if (index < 0 || index >= m_backup.CategoryCount)
        return false;
    if (index < kMailCategoryCount)
        return MailGroups[index].HasRestoreSelection();
    return index < CategoryFlags.size() && CategoryFlags[index] && CategoryHasData(index);
}

bool TRestorePlan::AnyCategorySelected() const
{
    for (int i = 0; i < m_backup.CategoryCount; ++i)
        if (IsCategorySelected(i))
            return true;
    return false;
}

bool TRestorePlan::HasMailData() const
{
    for (int i = 0; i < kMailCategoryCount; ++i)
        if (CategoryHasData(i))
            return true;
    return false;
}

bool TRestorePlan::HasOtherData() const
{
    for (int i = kMailCategoryCount; i < m_backup.CategoryCount; ++i)
        if (CategoryHasData(i))
            return true;
    return false;
}

QString TRestorePlan::DefaultSignatureFolder() const
{
    return m_target.ProfilePath + QStringLiteral("signatures/");
}

QString TRestorePlan::ProposedNewStoreFolder(const TMailStoreChoice& store) const
{
    QStringList taken;
    for (const TMailStoreChoice* other : Stores())
        if (other != &store && other->RestoreType() == msrtCreateNewStoreFolder)
            taken.append(WithoutTrailingSlash(other->NewStoreFolder()));
    const TTBMailStore& source = *store.Store();
    // Where Thunderbird itself keeps a new account's store: in the folder of its kind, named
    // after its server as in the source profile, feeds in Mail/Feeds; a taken name numbered as
    // Thunderbird numbers it ("imap.example-1.com", "Feeds-1").
    QString sourceRoot = source.StoreRoot;
    sourceRoot.replace(QLatin1Char('\\'), QLatin1Char('/')); // made on Windows
    QString name = QDir(WithoutTrailingSlash(sourceRoot)).dirName();
    if (source.StoreKind == akRSS)
        name = QStringLiteral("Feeds");
    else if (name.isEmpty() || sourceRoot.isEmpty())
        name = source.StoreName;
    const QString parent = source.StoreKind == akIMAP   ? QStringLiteral("ImapMail/")
                           : source.StoreKind == akNews ? QStringLiteral("News/")
                                                        : QStringLiteral("Mail/");
    return MakeUniqueFileName(m_target.ProfilePath + parent + FolderNameOf(name), taken,
                              QStringLiteral("-%d"), false, 0) +
           QLatin1Char('/');
}

std::optional<TStoreModeRefusal> TRestorePlan::ApplyMailPreset(TMailStoreChoice& store,
                                                               TMailRestorePreset preset)
{
    // The modes that go into an existing store take the store of the same account where the
    // target has it.
    if (const TTBMailStore* same = store.SameAccountStore())
        store.ChooseTargetStore(same);
    switch (preset) {
    case TMailRestorePreset::NewStores:
        if (store.OffersRestoreType(msrtCreateNewStoreFolder)) {
            store.SetNewStoreFolder(ProposedNewStoreFolder(store));
            store.SetRestoreType(msrtCreateNewStoreFolder);
            return std::nullopt;
        }
        if (store.SetRestoreType(msrtLoadToImportFolder))
            return std::nullopt;
        // The account is there already and its kind has no import folder: its store is
        // replaced, the old one kept aside until the restore is complete.
        if (store.SameAccountStore() && store.SetRestoreType(msrtOverrideExistingStore))
            return std::nullopt;
        return TStoreModeRefusal::NoImportFolder;
    case TMailRestorePreset::Override:
        if (store.CandidateStores().isEmpty())
            return TStoreModeRefusal::NoStoreToReplace;
        store.SetRestoreType(msrtOverrideExistingStore);
        return std::nullopt;
    case TMailRestorePreset::ImportFolder:
        if (!store.SetRestoreType(msrtLoadToImportFolder))
            return TStoreModeRefusal::ImportNotOffered;
        return std::nullopt;
    }
    return std::nullopt;
}

TRestorePresetResult TRestorePlan::ApplyPreset(TMailRestorePreset preset,
                                               const std::optional<QList<int>>& categories)
{
    CategoryFlags.fill(false);
    for (TMailStoreGroupChoice& group : MailGroups)
        for (int s = 0; s < group.Count(); ++s)
            group.Store(s).SetRestoreType(msrtNoRestore);

    QList<int> chosen;
    if (categories) {
        chosen = *categories;
    } else {
        for (int i = 0; i < m_backup.CategoryCount; ++i)
            if (CategoryHasData(i))
                chosen.append(i);
    }
    TRestorePresetResult result;
    for (int index : chosen) {
        if (!CategoryHasData(index)) {
            result.WithoutData.append(index);
            continue;
        }
        if (index >= kMailCategoryCount) {
            CategoryFlags[index] = true;
            continue;
        }
        TMailStoreGroupChoice& group = MailGroups[index];
        for (int s = 0; s < group.Count(); ++s) {
            TMailStoreChoice& store = group.Store(s);
            store.CheckAll(true);
            if (const auto refusal = ApplyMailPreset(store, preset)) {
                // Unrestored, with everything remembered for a mode chosen later.
                store.SetRestoreType(msrtNoRestore);
                result.Problems.append({*refusal, index, store.Store()->StoreName});
            }
        }
    }
    SignatureFolder = DefaultSignatureFolder();
    FirefoxMap = MapFirefoxProfiles(FirefoxBackupProfiles(), FirefoxTargetProfiles());
    return result;
}

TBCFirefoxBM* TRestorePlan::Firefox(TAppProfile& profile) const
{
    return kFirefoxBookmarksCategory < profile.CategoryCount
               ? dynamic_cast<TBCFirefoxBM*>(profile.GetCategory(kFirefoxBookmarksCategory))
               : nullptr;
}

QStringList TRestorePlan::FirefoxBackupProfiles() const
{
    const TBCFirefoxBM* firefox = Firefox(m_backup);
    return firefox ? firefox->GetProfileNames() : QStringList();
}

QStringList TRestorePlan::FirefoxTargetProfiles() const
{
    const TBCFirefoxBM* firefox = Firefox(m_target);
    return firefox ? firefox->GetProfileNames() : QStringList();
}

QStringList TRestorePlan::UnmatchedFirefoxProfiles() const
{
    const QStringList names = FirefoxBackupProfiles();
    QStringList unmatched;
    for (int i = 0; i < names.size(); ++i)
        if (FirefoxMap.value(i, -1) < 0)
            unmatched.append(names[i]);
    return unmatched;
}

QList<const TMailStoreChoice*> TRestorePlan::Stores() const
{
    QList<const TMailStoreChoice*> stores;
    for (const TMailStoreGroupChoice& group : MailGroups)
        for (int i = 0; i < group.Count(); ++i)
            stores.append(&group.Store(i));
    return stores;
}

bool TRestorePlan::ValidateRestoreSettings() const
{
    return ::ValidateRestoreSettings(Stores(), m_reporter);
}

bool TRestorePlan::Validate() const
{
    if (ValidateRestoreSettings())
        return false;
    if (!AnyCategorySelected()) {
        m_reporter.Hint(sidMsgNothingChosenToRestore);
        return false;
    }
    return true;
}

bool TRestorePlan::CheckSignatureFolder() const
{
    if (!IsCategorySelected(kSignatureCategory) || SignatureFolder.isEmpty())
        return true;
    // Made by the restore itself, with the files, so that a restore that fails leaves no
    // folder behind; here only whether it can be made: the nearest folder on its path that
    // exists must be a folder that may be written.
    const QString existing = NearestExistingPath(SignatureFolder);
    const QFileInfo nearest(existing);
    if (QDir::isAbsolutePath(existing) && nearest.isDir() && nearest.isWritable())
        return true;
    qCWarning(lcRestorePlan) << "cannot make the signature folder" << SignatureFolder;
    // A folder that may not be written (a read-only target, another user's folder) is named
    // as such; it does exist.
    if (nearest.isDir())
        m_reporter.Error(sidMsgTargetNotWritable, {existing});
    else
        m_reporter.Error(sidNamedDirectoryNotFound, {SignatureFolder});
    return false;
}
