#include "engine/ParameterFile.h"

#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "engine/JobReporter.h"
#include "engine/TaggedValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace {

// A short file or a wrong tag ends the reading in the same way as a count that does not fit.
void Require(bool condition)
{
    if (!condition)
        throw ETaggedValueError("value out of range");
}

} // namespace

EParameterFileError::EParameterFileError(const QString& path, const QString& reason)
    : EKavorenError(sidMsgParameterFileNotWritten, {path, reason}, reason)
{
}

TParameterFileOrigin TParameterFileOrigin::Current()
{
    TParameterFileOrigin origin;
    origin.ProgramVersion = TVersion(QStringLiteral(KAVOREN_VERSION_TEXT));
    return origin;
}

TParameterFile::TParameterFile(int categoryCount, TParameterFileOrigin origin)
    : FormatVersion(kFormatVersion), m_categoryCount(categoryCount), m_origin(std::move(origin))
{
}

QString TParameterFile::WithParameterExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && name.mid(dot) == kExtension)
        return path;
    return path + kExtension;
}

QByteArray TParameterFile::ToBytes() const
{
    TTaggedWriter writer;
    writer.WriteText(kFormatVersion);
    writer.WriteText(m_origin.BackupAppID);
    writer.WriteText(m_origin.ProgramVersion.ToString());
    writer.WriteText(m_origin.SourceAppID);
    writer.WriteInteger(0);
    writer.WriteText(BackupInfo.ProfileID);
    writer.WriteText(BackupInfo.BackupFileName);
    writer.WriteText(BackupInfo.BackupFolder);
    writer.WriteText(BackupInfo.Comment);
    writer.WriteBoolean(BackupInfo.Encrypt);
    writer.WriteText(BackupInfo.Password);
    writer.WriteText(BackupInfo.ExtraText);
    writer.WriteInteger(int(CategoryFlags.size()));
    for (bool flag : CategoryFlags)
        writer.WriteBoolean(flag);
    writer.WriteInteger(int(FileSelections.size()));
    for (const TFileSelection& selection : FileSelections) {
        writer.WriteInteger(selection.CategoryIndex);
        writer.WriteText(selection.CategoryID);
        writer.WriteInteger(int(selection.Lines.size()));
        QString text;
        for (const QString& line : selection.Lines)
            text += line + QStringLiteral("\r\n");
        writer.WriteText(text);
    }
    // One text per selection, after the selections: the stores of its category chosen whole.
    writer.WriteInteger(int(FileSelections.size()));
    for (const TFileSelection& selection : FileSelections)
        writer.WriteText(WholeStores.value(selection.CategoryIndex).join(QStringLiteral("\r\n")));

    return writer.Data();
}

void TParameterFile::SaveToFile(const QString& path, const TBasicBackupInfo& info,
                                const TFileSelections& selections, const TBoolArray& flags,
                                const TWholeStores& wholeStores)
{
    FileName = WithParameterExtension(path);
    BackupInfo = info;
    CategoryFlags = flags;
    FileSelections = selections;
    WholeStores = wholeStores;

    // A folder that cannot be made lets the file fail to open, with the system's reason.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    // Written beside the old file and renamed over it, so that a failure leaves the old file
    // as it was; owner-only from the first byte, since the password is in it.
    const QByteArray bytes = ToBytes();
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw EParameterFileError(FileName, file.errorString());
}

bool TParameterFile::LoadFromFile(const QString& path, TJobReporter* report)
{
    LoadResult = plrLoaded;
    if (!FileExistsQuiet(path)) {
        LoadResult = plrNotFound;
    } else {
        FileName = path;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            LoadResult = plrCannotOpen;
        } else {
            // One past the limit, so that a file that grows meanwhile is caught as well.
            const QByteArray bytes = file.read(kParameterFileMaxBytes + 1);
            if (bytes.size() > kParameterFileMaxBytes)
                LoadResult = plrInvalidStructure;
            else
                LoadFromBytes(bytes);
        }
    }
    if (report && LoadResult != plrLoaded) {
        const uint16_t id = LoadResult == plrInvalidStructure ? sidMsgParameterFileInvalid
                            : LoadResult == plrNotFound       ? sidMsgParameterFileNotFound
                                                              : sidMsgParameterFileNotReadable;
        report->Refusal(id, {path});
    }
    return LoadResult == plrLoaded;
}

bool TParameterFile::LoadFromBytes(const QByteArray& bytes)
{
    LoadResult = plrLoaded;
    TTaggedReader reader(bytes);
    try {
        ReadValues(reader);
    } catch (const ETaggedValueError&) {
        LoadResult = plrInvalidStructure;
    }
    return LoadResult == plrLoaded;
}

void TParameterFile::ReadValues(TTaggedReader& reader)
{
    FormatVersion = TVersion(reader.ReadText());
    BackupAppID = reader.ReadText();
    ProgramVersion = TVersion(reader.ReadText());
    SourceAppID = reader.ReadText();
    if (CompareVersionText(FormatVersion, kFormatVersion) != vcSecondGreater) {
        try {
            reader.ReadInteger();
        } catch (const ETaggedValueError&) {
            // Not there after all; the reader stays where it was.
        }
    }

    BackupInfo = TBasicBackupInfo();
    BackupInfo.ProfileID = reader.ReadText();
    BackupInfo.BackupFileName = reader.ReadText();
    BackupInfo.BackupFolder = reader.ReadText();
    BackupInfo.Comment = reader.ReadText();
    BackupInfo.Encrypt = reader.ReadBoolean();
    BackupInfo.Password = reader.ReadText();
    try {
        BackupInfo.ExtraText = reader.ReadText();
    } catch (const ETaggedValueError&) {
        // Older files end the settings here.
    }

    CategoryFlags = TBoolArray(m_categoryCount, false);
    FileSelections.clear();
    Require(reader.ReadInteger() == m_categoryCount);
    for (bool& flag : CategoryFlags)
        flag = reader.ReadBoolean();

    const int count = reader.ReadInteger();
    Require(count >= 0 && count <= CategoryFlags.size());
    for (int i = 0; i < count; ++i) {
        TFileSelection selection;
        selection.CategoryIndex = reader.ReadInteger();
        Require(selection.CategoryIndex >= 0 && selection.CategoryIndex < CategoryFlags.size());
        selection.CategoryID = reader.ReadText();
        selection.LineCount = reader.ReadInteger();
        selection.Lines = SplitTextLines(reader.ReadText());
        Require(selection.Lines.size() == selection.LineCount);
        FileSelections.append(selection);
    }
    // Files written before stores were recorded whole end here.
    WholeStores.clear();
    if (reader.AtEnd())
        return;
    Require(reader.ReadInteger() == FileSelections.size());
    for (const TFileSelection& selection : FileSelections) {
        // A store has a name: an empty line names none, and would not survive the next save.
        QStringList keys = SplitTextLines(reader.ReadText());
        keys.removeAll(QString());
        if (!keys.isEmpty())
            WholeStores.insert(selection.CategoryIndex, keys);
    }
}

int TParameterFile::IndexOfSelection(const QString& categoryID) const
{
    for (int i = 0; i < FileSelections.size(); ++i)
        if (FileSelections[i].CategoryID == categoryID)
            return i;
    return -1;
}

int StartDelaySeconds(const QString& argument)
{
    const QString text = argument.trimmed();
    if (argument.isEmpty())
        return 0;
    bool ok = false;
    const int whole = text.toInt(&ok);
    if (ok)
        return whole > 0 ? whole : 0;
    // A number with a fraction waits its whole seconds; a number beyond an int's range is not
    // a delay anybody meant, so it counts as no number.
    const double number = text.toDouble(&ok);
    if (ok && std::isfinite(number) && std::fabs(number) < 2147483647.0)
        return number > 0 ? static_cast<int>(number) : 0;
    return 10;
}
