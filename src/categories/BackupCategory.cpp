#include "categories/BackupCategory.h"

#include "common/Messages.h"
#include "target/BackupTargetApplication.h"

#include <QDir>
#include <QFileInfo>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

QString WithTrailingSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ClassNameOf(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

} // namespace

void TBackupCategory::InitCategory()
{
}

void TBackupCategory::PrepareBackupFiles()
{
}

void TBackupCategory::SetRestorePath(const QString& path)
{
    if (!QFileInfo(path).isDir())
        throw EBackupCategoryError(QStringLiteral("RestorePath does not exists!\r\r") + path);
    RestorePath = WithTrailingSlash(path);
}

void TBackupCategory::SetRestoreTempPath(const QString& path)
{
    if (!QFileInfo(path).isDir())
        throw EBackupCategoryError(QStringLiteral("RestoreTempPath does not exists!"));
    RestoreTempPath = WithTrailingSlash(path);
}

void TBackupCategory::SetTargetCategory(TBackupCategory* category)
{
    const QString otherID = category ? category->CategoryID : QString();
    if (!category || otherID != CategoryID)
        throw EBackupCategoryError(QStringLiteral("Category classes missmatch!\r") + CategoryID
                                   + QStringLiteral(" <> ") + otherID);
    TargetCategory = category;
}

void TBackupCategory::Create(TAppProfile* profile)
{
    Profile = profile;
    FromBackup = profile && profile->FromBackup;
    Files.clear();
    RestoredFiles.clear();
    FailedFiles.clear();
    // A category that cannot initialise itself must not take the profile down with it: the
    // user is told once and the category keeps whatever it had collected.
    try {
        InitCategory();
        if (FromBackup)
            CollectBackupFiles();
        else
            CollectProfileFiles();
    } catch (const std::exception& e) {
        const MessageArgs args = {CategoryName, ClassNameOf(e), QString::fromUtf8(e.what())};
        DMMessageDlg(FormatMessageText(GetString(10284), args, 10284), 10284,
                     TDMMsgDlgType::Warning, {TDMMsgDlgBtn::OK}, false, QString(),
                     TDMMsgDlgBtn::OK, false, QString(), QString());
    }
}

bool TBackupCategory::HasData() const
{
    return !Files.isEmpty();
}

QStringList TBackupCategory::GetFileList()
{
    PrepareBackupFiles();
    return Files;
}

void TBackupCategory::FinishBackup()
{
}

bool TBackupCategory::ContainsFile(const QString& name) const
{
    return Files.contains(name, Qt::CaseInsensitive);
}

void TBackupCategory::CheckContainsFile(const QString& fileName) const
{
    if (!ContainsFile(fileName))
        throw EBackupCategoryError(QStringLiteral("File does not exist in this Category: \r")
                                   + CategoryName + QStringLiteral(" != ") + fileName);
}

QString TBackupCategory::GetArchiveFileName(const QString& fileName)
{
    CheckContainsFile(fileName);
    return ArchiveFolder + FileNamePart(fileName);
}

QString TBackupCategory::GetRestoreFileName(const QString& entryName, const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    return RestorePath + entryName;
}

bool TBackupCategory::BeforeBackup()
{
    return true;
}

bool TBackupCategory::AfterBackup()
{
    return true;
}

bool TBackupCategory::BeforeRestore()
{
    return true;
}

bool TBackupCategory::FinishExtraction()
{
    return true;
}

bool TBackupCategory::FinishRestore()
{
    RestoredFiles.clear();
    FailedFiles.clear();
    return true;
}

void TBackupCategory::AddRestoredFile(const QString& path)
{
    RestoredFiles.append(path);
}

void TEmptyCategory::InitCategory()
{
    CategoryID = QStringLiteral("DM_EmptyCategory");
    CategoryName = QStringLiteral("EmptyCategory");
}
