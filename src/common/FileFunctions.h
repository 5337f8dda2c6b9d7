#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// File and folder operations. Folder paths returned here end with "/"; folder arguments may
// come with or without it.

// What ReadFileInfo reports about a file.
struct TFileInfoRecord
{
    QString FullPath;  // absolute
    QString Folder;    // with trailing "/"
    QString Name;      // with extension
    QString Extension; // from the last dot, with the dot; "" when there is none
    QDateTime FileDate; // last modification
    qint64 Size = 0;
};

// How the names of files and of backup entries compare: where the file system keeps names
// that differ only in case apart ("Projekt" and "projekt" on Linux), they are different files,
// in a profile and in a backup alike; where it does not (Windows), they are one.
Qt::CaseSensitivity FileNameCase();
// The form of a file or entry name under which names that compare equal are one key.
QString FileNameKey(const QString& name);

// Names already given out, compared as file names (FileNameCase). Lookups take constant time,
// so a backup with tens of thousands of entries can check every new entry name against all
// earlier ones.
class TUsedNames
{
public:
    TUsedNames() = default;
    TUsedNames(const QStringList& names);
    void Add(const QString& name) { m_keys.insert(FileNameKey(name)); }
    bool Contains(const QString& name) const { return m_keys.contains(FileNameKey(name)); }
    int Count() const { return int(m_keys.size()); }

private:
    QSet<QString> m_keys;
};

// The path names an existing file (not a folder); false for an empty path. ("Quiet": Windows
// could show "insert disk" boxes during the test; nothing here ever shows anything.)
bool FileExistsQuiet(const QString& path);
// True when the folder holds no file or folder (hidden ones count), and also when the path is
// not an existing folder.
bool FolderIsEmpty(const QString& path);
// The path (cleaned) where something exists there, otherwise the nearest path above it that
// does: the folder a folder that is to be made would be made in (a file there counts too).
QString NearestExistingPath(const QString& path);
// The files (not folders) of folder that match any of the masks, and with recursive those of
// all its subfolders after them. Order: per folder, the files of the first mask, then those of
// the next mask not taken yet, each group by name; then the subfolders by name. Masks are
// Windows wildcards ("*", "?", compared without regard to case; "*.*" takes every file); a mask
// not starting with "*" gets "*" put in front, so ".msf" means "*.msf". Full paths, or names
// when namesOnly. At most maxCount entries when maxCount > 0. Folders reached through symlinks
// are searched once.
QStringList FindFiles(const QString& folder, const QStringList& masks, bool namesOnly = false,
                      int maxCount = 0, bool recursive = false);
// The subfolders by name, each with a trailing "/" (full paths, or names when namesOnly); with
// recursive, the list of each folder's own subfolders follows the list of its level.
QStringList ListSubfolders(const QString& folder, bool recursive, bool namesOnly);

// A name that neither exists on disk nor is in usedNames:
// - pattern becomes " (%d)" when empty or without "%d";
// - when force is false and path is free, path itself;
// - otherwise the base name (before the extension) loses a number in the pattern's form at its
//   end ("Mail (2)" -> "Mail", counting on from 2; else counting from start), and the first
//   free name of folder + base + pattern with counter + 1, counter + 2, ... + extension is
//   returned; after counter 1000 base + "(" + random number + ")" + extension.
// "Mail.kvb" beside Mail.kvb and Mail (1).kvb gives "Mail (2).kvb"; "Mail (2).kvb" gives
// "Mail (3).kvb". A relative path is tested on disk against the working folder.
QString MakeUniqueFileName(const QString& path, const TUsedNames& usedNames,
                           const QString& pattern = QStringLiteral(" (%d)"), bool force = false,
                           int start = 1);
QString MakeUniqueFileName(const QString& path, const QStringList& usedNames = {},
                           const QString& pattern = QStringLiteral(" (%d)"), bool force = false,
                           int start = 1);

// The size in bytes; 0 when the file cannot be opened for reading.
qint64 GetFileSize(const QString& path);
// "0.5 KB", "1.5 KB", "1 MB", "999.02 GB", "1.2 TB": at most two decimals, the locale's decimal
// separator, no group separators; below 1 KB still in KB.
QString FormatFileSize(qint64 bytes);
// Fills info; leaves it unchanged when the file does not exist.
void ReadFileInfo(const QString& path, TFileInfoRecord& info);

// Moves a file or folder (a trailing "/" is ignored) to the trash without asking; false when
// that is not possible. Nothing is ever deleted for good instead.
bool DeleteToRecycleBin(const QString& path);
// When ask: ConfirmMsgFmt(2008, [path]) / ConfirmMsgFmt(2022, [path]) first; false when the
// user declines. Then DeleteToRecycleBin.
bool DeleteFileConfirmed(const QString& path, bool ask);
bool DeleteFolderConfirmed(const QString& path, bool ask);

// The lines of a UTF-8 text file (CRLF, LF or CR line ends; a byte order mark dropped); empty
// when the file cannot be read.
QStringList LoadLines(const QString& path);

// A path beginning with "%USERPROFILE%", "%SYSTEMDRIVE%" or "%PROGRAMFILES%" (any letter case)
// gets the placeholder replaced by the environment variable's value; true when one was
// replaced. Where the variable is not set, as usual on Linux: %USERPROFILE% is the home folder,
// %SYSTEMDRIVE% the root (so "%SYSTEMDRIVE%/x" becomes "/x"); %PROGRAMFILES% has no
// counterpart and stays.
bool ExpandPathPlaceholders(QString& path);
// The absolute, cleaned path with symlinks resolved and every existing part spelled as on disk
// (which matters on case-insensitive filesystems); the parts that do not exist are appended
// unchanged. A trailing "/" is kept.
QString LongPathForm(const QString& path);
// Linux has no 8.3 short names: the path unchanged.
QString ShortPathForm(const QString& path);
