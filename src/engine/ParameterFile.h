#pragma once

#include "common/KavorenError.h"
#include "common/Version.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>

class TJobReporter;

// The settings of an automatic backup as the backup wizard collected them.
struct TBasicBackupInfo
{
    QString ProfileID;
    QString BackupFileName; // base name, without date and extension
    QString BackupFolder;   // ends with "/"
    QString Comment;
    bool Encrypt = false;
    QString Password;  // as typed
    QString ExtraText; // always written empty
};

// The saved choice of one mail folder category: the files of its chosen folders and, for each
// chosen account, "$Account$" + the account's key.
struct TFileSelection
{
    int CategoryIndex = 0;
    QString CategoryID;
    int LineCount = 0;
    QStringList Lines;
};
using TFileSelections = QList<TFileSelection>;
// Per category index, the server keys of the stores chosen whole: a run takes all their
// folders, also those made after the file was written. Kept after every value older readers
// know, so that they never reach it.
using TWholeStores = QMap<int, QStringList>;
using TBoolArray = QList<bool>;

enum TParameterLoadResult : uint8_t
{
    plrNotLoaded = 0,
    plrLoaded = 1,
    plrInvalidStructure = 6,
    plrNotFound = 7,
    plrCannotOpen = 8,
};

// Raised when a parameter file cannot be written: message 10272 with the file and the
// system's reason, which Text() (and what()) gives alone.
class EParameterFileError : public EKavorenError
{
public:
    EParameterFileError(const QString& path, const QString& reason);
    QString Text() const { return QString::fromUtf8(what()); }
};

// Who writes a parameter file: recorded in its header, read back but never compared.
struct TParameterFileOrigin
{
    QString BackupAppID = QStringLiteral("KVB");
    TVersion ProgramVersion;
    QString SourceAppID = QStringLiteral("Thunderbird");

    // This program, writing for Thunderbird.
    static TParameterFileOrigin Current();
};

// The largest parameter file that is read. Real ones hold a few choices and file lists; a
// larger file is taken as damaged.
inline constexpr qint64 kParameterFileMaxBytes = 16 * 1024 * 1024;

// An automatic backup's settings in a parameter file (".kvp"): a plain sequence of tagged
// values (engine/TaggedValues.h) with no signature. The file holds the password as typed,
// because a run without a window has nobody to ask; so the file is readable by its owner only.
class TParameterFile
{
public:
    static inline const QString kFormatVersion = QStringLiteral("1.5.0.0");
    static inline const QString kExtension = QStringLiteral(".kvp");

    // categoryCount: the number of categories of the target application; a file written for
    // another number is refused as damaged.
    explicit TParameterFile(int categoryCount,
                            TParameterFileOrigin origin = TParameterFileOrigin::Current());

    TVersion FormatVersion;
    QString BackupAppID;
    TVersion ProgramVersion;
    QString SourceAppID;
    QString FileName;
    TBasicBackupInfo BackupInfo;
    TBoolArray CategoryFlags;
    TFileSelections FileSelections;
    TWholeStores WholeStores;
    uint8_t LoadResult = plrNotLoaded;

    // path with ".kvp" appended unless it already ends in exactly that ("x.txt" gives
    // "x.txt.kvp").
    static QString WithParameterExtension(const QString& path);

    // Writes the file (missing folders are made) and keeps the values; FileName becomes the
    // path written. The file is replaced atomically and created for its owner only. Raises
    // EParameterFileError.
    void SaveToFile(const QString& path, const TBasicBackupInfo& info,
                    const TFileSelections& selections, const TBoolArray& flags,
                    const TWholeStores& wholeStores = {});
    // The file's bytes for these values (the values 1 to 16 in order).
    QByteArray ToBytes() const;
    // Reads the values from the bytes of a file; LoadResult becomes 1 or 6.
    bool LoadFromBytes(const QByteArray& bytes);
    // Reads the file and sets LoadResult; with a reporter, a failure is reported as the
    // parameter file's own message. Returns whether the file was read without problems.
    bool LoadFromFile(const QString& path, TJobReporter* report = nullptr);

    // The first selection whose CategoryID equals categoryID exactly; -1 when none.
    int IndexOfSelection(const QString& categoryID) const;

    int CategoryCount() const { return m_categoryCount; }

private:
    void ReadValues(class TTaggedReader& reader);

    int m_categoryCount;
    TParameterFileOrigin m_origin;
};

// Seconds to wait before an automatic backup, from the argument given after the parameter file
// ("" and "0": none; a number: that many whole seconds; anything else: 10).
int StartDelaySeconds(const QString& argument);
