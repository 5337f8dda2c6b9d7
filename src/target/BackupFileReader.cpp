/*
 * Opens a backup archive, reads the information stored with it into fields and has the subclass
 * build the profile. Open starts from an emptied reader and runs archive, structure, ReadInfos and
 * CreateBackupProfile in that order, since the later steps use what the earlier ones left.
 * SaveInfos goes the other way: it writes the edited information into the file, then reopens it
 * and refreshes the fields. Profile, structure and archive depend on one another, so Release takes
 * them down in reverse.
 */
#include "target/BackupFileReader.h"

#include "common/FileFunctions.h"
#include "common/InputLimits.h"
#include "common/WindowsVersion.h"
#include "format/ArchiveCommentWriter.h"
#include "target/BackupTargetApplication.h"

#include <QFileInfo>

namespace {

const QString kBasicInfos = QStringLiteral("BasicInfos");
const QString kProfileInfos = QStringLiteral("SourceProfileInfos");

} // namespace

TBackupFileReader::TBackupFileReader() = default;

TBackupFileReader::~TBackupFileReader()
{
    // Left to itself, member destruction would run in reverse order of declaration and take m_zip
    // before Profile and Structure, which still look into it.
    Release();
}

// State and Refusal are left alone here; Open sets both itself.
void TBackupFileReader::Release()
{
    // Categories look into the structure, the structure into the archive.
    Profile.reset();
    Structure.reset();
    m_zip.Close();
    FileName.clear();
    Password.clear();
    StoredPassword.clear();
    SourceAppName.clear();
    SourceAppID.clear();
    SourceAppVersion = TVersion();
    BackupAppVersion = TVersion();
    BackupAppID.clear();
    WindowsVersion = 0;
    BackupDate = QDateTime();
    UserComment.clear();
    ProfileName.clear();
    ProfileID.clear();
    StoreRoot.clear();
    ProfileIsDefault = false;
    IsProtected = false;
}

QDateTime TBackupFileReader::FileDate() const
{
    return QFileInfo(FileName).lastModified();
}

void TBackupFileReader::ReadInfos()
{
    if (!Structure || !Structure->Infos)
        return;
    const TFileInfoIni& infos = *Structure->Infos;
    SourceAppName = infos.ReadString(kBasicInfos, QStringLiteral("SourceAppName"));
    SourceAppID = infos.ReadString(kBasicInfos, QStringLiteral("SourceAppID"));
    SourceAppVersion = infos.ReadVersion(kBasicInfos, QStringLiteral("SourceAppVersion"));
    BackupAppVersion = infos.ReadVersion(kBasicInfos, QStringLiteral("BackupAppVersion"));
    BackupAppID = infos.ReadString(kBasicInfos, QStringLiteral("BackupAppID"));
    WindowsVersion = WindowsVersionFromStoredText(
        infos.ReadString(kBasicInfos, QStringLiteral("WindowsVersion")));
    BackupDate = infos.ReadDate(kBasicInfos, QStringLiteral("BackupDate"));
    UserComment = infos.ReadString(kBasicInfos, QStringLiteral("UserComment"));
    StoredPassword = infos.ReadString(kBasicInfos, QStringLiteral("Password"));
    ProfileName = infos.ReadString(kProfileInfos, QStringLiteral("Name"));
    ProfileID = infos.ReadString(kProfileInfos, QStringLiteral("ID"));
    StoreRoot = infos.ReadString(kProfileInfos, QStringLiteral("StoreRoot"));
    ProfileIsDefault = infos.ReadBool(kProfileInfos, QStringLiteral("IsDefault"));
    // No "BasicInfos" at all: the file itself is the best witness of when it was made.
    if (BackupDate == DateFromDayNumber(0.0))
        BackupDate = FileDate();
}

uint8_t TBackupFileReader::Open(const QString& fileName)
{
    Release();
    Refusal.reset();
    State = [&]() -> uint8_t {
        if (!FileExistsQuiet(fileName))
            return bfsFileNotFound;
        // libzip takes an empty file for an empty archive; it is no backup of anything.
        if (QFileInfo(fileName).size() == 0)
            return bfsNotAnArchive;
        try {
            m_zip.Open(fileName);
        } catch (const EZipError&) {
            return bfsNotAnArchive;
        }
        // Set before ReadInfos, because FileDate() looks the file up by this name when no date is
        // recorded.
        FileName = fileName;
        try {
            Structure = std::make_unique<TBackupFileStructure>(m_zip);
            ReadInfos();
            CreateBackupProfile();
        } catch (const EKavorenError& e) {
            Release();
            // Release has emptied the name; it is put back so that the caller can still tell which
            // file failed.
            FileName = fileName;
            if (IsInputLimitRefusal(e.MessageId()))
                Refusal = e;
            return bfsInfosUnreadable;
        } catch (const std::exception&) {
            Release();
            FileName = fileName;
            return bfsInfosUnreadable;
        }
        IsProtected = Structure->HasEncryptedEntries || !StoredPassword.isEmpty();
        return bfsOpened;
    }();
    return State;
}

void TBackupFileReader::SetPassword(const QString& password)
{
    Password = password;
    // A blank password is kept in the field but not passed on, so the structure keeps the one it
    // had.
    if (Structure && Structure->HasEncryptedEntries && !password.trimmed().isEmpty())
        Structure->Password = password;
}

void TBackupFileReader::SaveInfos(const TZipReadProgress& progress)
{
    if (State != bfsOpened || !Structure || !Structure->Infos)
        return;
    const QByteArray comment = Structure->Infos->SaveToText().toUtf8();
    // Closed while the file is replaced: some systems refuse to replace an open file.
    m_zip.Close();
    // Needed after success and failure alike, because m_zip was closed for the replacement. The
    // size is taken anew because the new comment can change it.
    auto reopen = [this] {
        m_zip.Open(FileName);
        Structure->ArchiveSize = QFileInfo(FileName).size();
    };
    try {
        ReplaceArchiveComment(FileName, comment, progress);
    } catch (const EZipError&) {
        reopen();
        throw;
    }
    reopen();
    // The profile is not rebuilt here, so it keeps the values it was created with.
    ReadInfos();
    IsProtected = Structure->HasEncryptedEntries || !StoredPassword.isEmpty();
}
