#include "engine/RestoreJob.h"

#include "categories/FirefoxBookmarks.h"
#include "categories/MailFolders.h"
#include "common/Messages.h"
#include "common/TextFunctions.h"
#include "engine/BackupFileLoader.h"
#include "engine/JobReporter.h"
#include "engine/PasswordCheck.h"
#include "format/ZipArchive.h"
#include "target/BackupTargetApplication.h"
#include "target/KavorenFileReader.h"

#include <QFileInfo>

QList<qint16> MapFirefoxProfiles(const QStringList& backupNames, const QStringList& targetNames)
{
    if (backupNames.size() <= 1 && targetNames.size() <= 1)
        return QList<qint16>(backupNames.size(), targetNames.isEmpty() ? -1 : 0);
    QList<qint16> map;
    for (const QString& name : backupNames)
        map.append(qint16(targetNames.indexOf(name)));
    return map;
}

TRestoreJob::TRestoreJob(const TOptionsSnapshot& options, TJobReporter& reporter)
    : m_options(options), m_reporter(reporter), m_fallbackRestoreFolder(options.Options.TempFolder)
{
}

TRestoreJob::~TRestoreJob()
{
    // The categories keep a pointer to the lists owned here.
    if (TAppProfile* profile = BackupProfile())
        for (int i = 0; i < kMailCategoryCount && i < profile->CategoryCount; ++i)
            if (auto* mail = dynamic_cast<TTBMailFolders*>(profile->GetCategory(i)))
                mail->ProcessingInfos = nullptr;
}

TAppProfile* TRestoreJob::BackupProfile() const
{
    return m_reader ? m_reader->Profile.get() : nullptr;
}

bool TRestoreJob::SetTargetProfile(TAppProfile* profile)
{
    m_target = profile;
    profile->ResetCategories();
    if (!profile->IsInstalled) {
        m_reporter.Error(10301, {profile->Application ? profile->Application->AppName : QString()});
        return false;
    }
    return true;
}

bool TRestoreJob::OpenBackup(const QString& path, const AskPassword& ask)
{
    m_reader = std::make_unique<TKavorenFileReader>();
    const QString full = QFileInfo(path).absoluteFilePath();
    switch (m_reader->Open(full)) {
    case bfsOpened:
        break;
    case bfsFileNotFound:
        m_reporter.Error(10300, {full});
        return false;
    case bfsNotAnArchive:
        m_reporter.Error(10304, {full});
        return false;
    default:
        m_reporter.Error(10303, {full});
        return false;
    }
    const TBackupTargetApplication* application = m_target->Application;
    if (application && m_reader->SourceAppID != application->AppID) {
        m_reporter.Error(10315,
                         {m_reader->SourceAppName, application->AppName, application->AppName});
        return false;
    }
    if (m_reader->IsProtected && m_reader->Password.isEmpty()) {
        TZipPasswordCheck check(ask);
        bool encrypted = false;
        for (const TZipEntry& entry : m_reader->Zip().Entries())
            encrypted = encrypted || entry.IsEncrypted();
        const bool accepted = encrypted ? check.CheckArchivePassword(full)
                                        : check.CheckStoredPassword(m_reader->StoredPassword);
        if (!accepted)
            return false;
        m_reader->SetPassword(check.EnteredPassword);
    }

    TAppProfile* backup = BackupProfile();
    CategoryFlags = TBoolArray(backup->CategoryCount, false);
    for (int i = 0; i < kMailCategoryCount && i < backup->CategoryCount; ++i) {
        MailGroups[i].Clear();
        if (auto* mail = dynamic_cast<TTBMailFolders*>(backup->GetCategory(i)))
            MailGroups[i].AddStores(mail->Stores, true);
        // Local and POP3 stores are offered to each other: both are folders on this computer.
        const QList<int> targets = i == akLocalFolders ? QList<int>{akLocalFolders, akPOP3}
                                   : i == akPOP3       ? QList<int>{akPOP3, akLocalFolders}
                                                       : QList<int>{i};
        for (int t : targets)
            if (auto* mail = dynamic_cast<TTBMailFolders*>(m_target->GetCategory(t)))
                MailGroups[i].AddTargetStores(mail->Stores);
    }
    return true;
}

bool TRestoreJob::IsCategorySelected(int index) const
{
    const TAppProfile* backup = BackupProfile();
    if (!backup || index < 0 || index >= backup->CategoryCount)
        return false;
    if (index < kMailCategoryCount)
        return MailGroups[index].HasRestoreSelection();
    const TBackupCategory* category = backup->GetCategory(index);
    return index < CategoryFlags.size() && CategoryFlags[index] && category && category->HasData();
}

bool TRestoreJob::AnyCategorySelected() const
{
    for (int i = 0; BackupProfile() && i < BackupProfile()->CategoryCount; ++i)
        if (IsCategorySelected(i))
            return true;
    return false;
}

bool TRestoreJob::Validate()
{
    QList<const TMailStoreChoice*> stores;
    for (TMailStoreGroupChoice& group : MailGroups)
        for (int i = 0; i < group.Count(); ++i)
            stores.append(&group.Store(i));
    if (ValidateRestoreSettings(stores))
        return false;
    if (!AnyCategorySelected()) {
        m_reporter.Hint(10262);
        return false;
    }
    return true;
}

void TRestoreJob::PrepareCategoriesForRestore()
{
    TAppProfile* backup = BackupProfile();
    for (int i = 0; i < backup->CategoryCount; ++i) {
        if (!IsCategorySelected(i))
            continue;
        TBackupCategory* category = backup->GetCategory(i);
        category->SetRestoreTempPath(m_options.Options.TempFolder);
        category->SetTargetCategory(m_target->GetCategory(i));
        if (category->RestorePath.isEmpty())
            category->SetRestorePath(m_fallbackRestoreFolder);
    }
}

void TRestoreJob::ApplyMailStoreSelection()
{
    TAppProfile* backup = BackupProfile();
    for (int i = 0; i < kMailCategoryCount && i < backup->CategoryCount; ++i) {
        m_mailInfos[i] = IsCategorySelected(i) ? MailGroups[i].ProcessingInfos()
                                               : TMailStoreProcessingInfoList();
        if (auto* mail = dynamic_cast<TTBMailFolders*>(backup->GetCategory(i)))
            mail->ProcessingInfos = &m_mailInfos[i];
    }
    if (IsCategorySelected(kSignatureCategory) && !SignatureFolder.isEmpty())
        backup->GetCategory(kSignatureCategory)
            ->SetRestorePath(IncludeTrailingBackslash(SignatureFolder));
    if (IsCategorySelected(kFirefoxBookmarksCategory))
        if (auto* firefox =
                dynamic_cast<TBCFirefoxBM*>(backup->GetCategory(kFirefoxBookmarksCategory)))
            firefox->SetRestoreMap(FirefoxMap);
}

TProcessStatus TRestoreJob::Run(TBackupFileLoader& loader)
{
    auto info = std::make_unique<TBackupRestoreInfo>();
    const QFileInfo file(m_reader->FileName);
    info->Folder = IncludeTrailingBackslash(file.absolutePath());
    info->FileName = file.fileName();
    info->TempFolder = m_options.Options.TempFolder;
    info->TargetProfile = m_target;
    info->Reader = m_reader.get();
    PrepareCategoriesForRestore();
    ApplyMailStoreSelection();
    for (int i = 0; i < BackupProfile()->CategoryCount; ++i)
        if (IsCategorySelected(i))
            info->Categories.append(BackupProfile()->GetCategory(i));
    loader.SetProcessingInfo(std::move(info));
    loader.Execute();
    return loader.GetStatus();
}
