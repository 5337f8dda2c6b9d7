/*
 * Searches folders, tests and builds file names, reads sizes and lines, moves files to the trash
 * and normalises paths. The two recursive listings each carry one visited set and one result list
 * through their levels, which keeps symlink loops from running on. Name comparison rests on
 * FileNameCase, which is decided once per run, and TUsedNames stores the keys derived from it.
 * Both confirming deletions end in DeleteToRecycleBin, so its checks apply to them too.
 */
#include "common/FileFunctions.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "platform/FileModes.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringBuilder>
#include <QStringDecoder>

namespace {

constexpr QChar kDelimiter = QLatin1Char('/');

// A Windows wildcard as a regular expression: "*" any text, "?" one character, the rest
// literal; "*.*" takes names without a dot too.
QRegularExpression MaskExpression(QString mask)
{
    // "Mail.kvb" turns into "*Mail.kvb" and so also finds "OldMail.kvb".
    if (!mask.startsWith(QLatin1Char('*')))
        mask.prepend(QLatin1Char('*'));
    // Tested after the star was put in front, so the mask ".*" becomes "*.*" and takes every name
    // as well.
    if (mask == QLatin1String("*.*"))
        mask = QStringLiteral("*");
    QString pattern;
    for (const QChar c : mask) {
        if (c == QLatin1Char('*'))
            pattern += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    // The anchors make the mask cover the whole name, not a part of it. A Linux file name may hold
    // a line break, which "." matches only with DotMatchesEverythingOption.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

constexpr QDir::SortFlags kByName = QDir::Name | QDir::IgnoreCase;

// Subfolders of dir by name, also those reached through symlinks.
QFileInfoList Subfolders(const QString& dir)
{
    return QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, kByName);
}

// Enters a folder only once, whatever symlinks lead to it again.
bool FirstVisit(QSet<QString>& visited, const QString& dir)
{
    // The canonical path is the same for each link to a folder. It is empty when the folder does
    // not exist, so a missing folder or a dead link is not entered.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return false;
    visited.insert(canonical);
    return true;
}

// The masks form the outer loop, which puts the first mask's files ahead of the second's; taken
// keeps a file that fits several masks from being listed twice. visited and result are shared by
// all levels of the recursion.
void FindFilesIn(const QString& folder, const QList<QRegularExpression>& masks, bool namesOnly,
                 int maxCount, bool recursive, QSet<QString>& visited, QStringList& result)
{
    const QString dir = IncludeTrailingBackslash(folder);
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, kByName);
    QList<bool> taken(files.size(), false);
    for (const QRegularExpression& mask : masks) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Tested before each append, so the result does not grow beyond maxCount; 0 or less
            // means no limit.
            if (maxCount > 0 && result.size() >= maxCount)
                return;
            if (taken[i] || !mask.match(files[i].fileName()).hasMatch())
                continue;
            taken[i] = true;
            result.append(namesOnly ? files[i].fileName() : QString(dir % files[i].fileName()));
        }
    }
    if (!recursive)
        return;
    for (const QFileInfo& sub : Subfolders(dir)) {
        if (maxCount > 0 && result.size() >= maxCount)
            return;
        // Built from the path as walked, not the canonical one, so results below a symlink keep
        // the link's name.
        const QString subDir = dir + sub.fileName();
        if (FirstVisit(visited, subDir))
            FindFilesIn(subDir, masks, namesOnly, maxCount, recursive, visited, result);
    }
}

void ListSubfoldersIn(const QString& folder, bool recursive, bool namesOnly, QSet<QString>& visited,
                      QStringList& result)
{
    const QString dir = IncludeTrailingBackslash(folder);
    const QFileInfoList level = Subfolders(dir);
    // The whole level is listed before any folder is entered: a and b with a/c inside give "a/",
    // "b/", "a/c/". A link to a folder already visited is still listed here, only not entered
    // below.
    for (const QFileInfo& sub : level)
        result.append((namesOnly ? sub.fileName() : dir + sub.fileName()) + kDelimiter);
    if (!recursive)
        return;
    for (const QFileInfo& sub : level) {
        const QString subDir = dir + sub.fileName();
        if (FirstVisit(visited, subDir))
            ListSubfoldersIn(subDir, recursive, namesOnly, visited, result);
    }
}

// The extension of a file name: from its last dot, unless that dot begins the name.
qsizetype ExtensionStart(const QString& name)
{
    // The position suits both left() and mid(): "a.tar.gz" splits before ".gz", while ".profile"
    // and "Mail" give the full length and so an empty extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : name.size();
}

bool NameTaken(const QString& path, const TUsedNames& usedNames)
{
    // exists() follows links and is false for a dead one, yet its name is occupied, hence
    // isSymLink(). usedNames is asked for the whole path, so its entries must carry the folder in
    // the same form.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink() || usedNames.Contains(path);
}

// The spelling on disk of the entry name in dir: name itself when it exists so, otherwise the
// entry that differs only in case.
QString OnDiskName(const QString& dir, const QString& name)
{
    // entryList() reads name as a wildcard filter, so a name with these characters could bring up
    // other entries.
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) ||
        name.contains(QLatin1Char('[')))
        return name;
    // Without QDir::CaseSensitive the filter ignores case; the exact spelling is preferred below
    // if it is among the hits.
    const QStringList entries = QDir(dir).entryList(
        {name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty() || entries.contains(name))
        return name;
    return entries.first();
}

} // namespace

Qt::CaseSensitivity FileNameCase()
{
    // Fixed at the first call: keys stored in a TUsedNames would no longer match if the answer
    // changed later.
    static const Qt::CaseSensitivity sensitivity =
        FileNamesAreCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return sensitivity;
}

QString FileNameKey(const QString& name)
{
    return FileNameCase() == Qt::CaseSensitive ? name : name.toCaseFolded();
}

TUsedNames::TUsedNames(const QStringList& names)
{
    // Names that compare equal share one key, so Count() can be smaller than the list.
    for (const QString& name : names)
        Add(name);
}

bool FileExistsQuiet(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool FolderIsEmpty(const QString& path)
{
    const QDir dir(path);
    // The path is tested too because a QDir made from an empty path means the current folder.
    if (path.isEmpty() || !dir.exists())
        return true;
    // System brings in entries such as dead links and sockets, so a folder holding only those is
    // not called empty.
    return dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString NearestExistingPath(const QString& path)
{
    // If only /a exists, /a/b/c goes to /a/b and then to /a. The loop also ends when a path is its
    // own parent, as the root is.
    QString existing = QDir::cleanPath(path);
    while (!QFileInfo::exists(existing)) {
        const QString parent = QDir::cleanPath(QFileInfo(existing).path());
        if (parent == existing)
            break;
        existing = parent;
    }
    return existing;
}

QStringList FindFiles(const QString& folder, const QStringList& masks, bool namesOnly, int maxCount,
                      bool recursive)
{
    QList<QRegularExpression> expressions;
    for (const QString& mask : masks)
        expressions.append(MaskExpression(mask));
    QStringList result;
    // The start folder is recorded first, so a link further down that leads back to it is not
    // searched again.
    QSet<QString> visited;
    if (!folder.isEmpty() && FirstVisit(visited, folder))
        FindFilesIn(folder, expressions, namesOnly, maxCount, recursive, visited, result);
    return result;
}

QStringList ListSubfolders(const QString& folder, bool recursive, bool namesOnly)
{
    QStringList result;
    QSet<QString> visited;
    if (!folder.isEmpty() && FirstVisit(visited, folder))
        ListSubfoldersIn(folder, recursive, namesOnly, visited, result);
    return result;
}

QString MakeUniqueFileName(const QString& path, const TUsedNames& usedNames, const QString& pattern,
                           bool force, int start)
{
    const QString numberPlaceholder = QStringLiteral("%d");
    const QString form = pattern.contains(numberPlaceholder) ? pattern : QStringLiteral(" (%d)");
    if (!force && !NameTaken(path, usedNames))
        return path;

    // Without a delimiter lastIndexOf() gives -1, so nameStart is 0 and folder stays empty.
    const qsizetype nameStart = path.lastIndexOf(kDelimiter) + 1;
    const QString folder = path.left(nameStart);
    const QString name = path.mid(nameStart);
    const qsizetype extStart = ExtensionStart(name);
    QString base = name.left(extStart);
    const QString extension = name.mid(extStart);

    // "(.*)(<pattern>)" with "%d" as "(\d+)" and the rest literal, e.g. "^(.*)( \((\d+)\))$".
    QStringList literals = form.split(numberPlaceholder);
    // Escaped because the brackets in " (%d)" would otherwise act as a group and shift the capture
    // numbers: 1 is the base, 2 the whole suffix, 3 the number.
    for (QString& literal : literals)
        literal = QRegularExpression::escape(literal);
    const QRegularExpression numbered(
        QStringLiteral("^(.*)(") + literals.join(QStringLiteral("(\\d+)")) + QStringLiteral(")$"),
        QRegularExpression::DotMatchesEverythingOption);
    // A number found in the name replaces start. The loop raises the counter before its first use,
    // so start 1 tries 2 first.
    int counter = start;
    const QRegularExpressionMatch match = numbered.match(base);
    if (match.hasMatch()) {
        bool ok = false;
        // Digits too large for an int leave ok false, and the name is kept whole: "Mail
        // (99999999999)" goes on as "Mail (99999999999) (2)".
        const int number = match.captured(3).toInt(&ok);
        if (ok) {
            base = match.captured(1);
            counter = number;
        }
    }

    // The body runs at least once: "Mail (5000)" still gets a try at 5001, while counting from 1
    // ends after 1001.
    do {
        ++counter;
        QString numberText = form;
        numberText.replace(numberPlaceholder, QString::number(counter));
        const QString candidate = folder + base + numberText + extension;
        if (!NameTaken(candidate, usedNames))
            return candidate;
    } while (counter <= 1000);
    return folder + base + QLatin1Char('(') +
           QString::number(10000 + QRandomGenerator::global()->bounded(99999)) + QLatin1Char(')') +
           extension;
}

// Builds the key set anew on each call; a caller naming many files against one list does better to
// keep a TUsedNames.
QString MakeUniqueFileName(const QString& path, const QStringList& usedNames,
                           const QString& pattern, bool force, int start)
{
    return MakeUniqueFileName(path, TUsedNames(usedNames), pattern, force, start);
}

qint64 GetFileSize(const QString& path)
{
    // A folder gives 0, as an empty or unreadable file does, so 0 alone does not tell these cases
    // apart.
    if (QFileInfo(path).isDir())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

QString FormatFileSize(qint64 bytes)
{
    static const char* const kUnits[] = {" KB", " MB", " GB", " TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Switching at 1000 instead of 1024 keeps the number short: 1024000 bytes are 1000 KB and
    // become "0.98 MB" with a decimal point. TB is the last unit, so larger values just grow.
    while (unit < 3 && value >= 1000.0) {
        value /= 1024.0;
        ++unit;
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 2);
    const QString decimal = locale.decimalPoint();
    // Zeros are cut only behind a decimal separator, so "1.50" becomes "1.5" and "100.00" becomes
    // "100", not "1".
    if (text.contains(decimal)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    return text + QLatin1String(kUnits[unit]);
}

void ReadFileInfo(const QString& path, TFileInfoRecord& info)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile())
        return;
    info.FullPath = file.absoluteFilePath();
    info.Folder = IncludeTrailingBackslash(file.absolutePath());
    info.Name = file.fileName();
    // Reads info.Name, so the name has to be set first. A name like ".profile" gets an empty
    // extension.
    info.Extension = info.Name.mid(ExtensionStart(info.Name));
    info.FileDate = file.lastModified();
    info.Size = file.size();
}

bool DeleteToRecycleBin(const QString& path)
{
    const QString target = ExcludeTrailingBackslash(path);
    // An empty path and the root are refused before the trash is asked.
    if (target.isEmpty() || target == QString(kDelimiter))
        return false;
    const QFileInfo info(target);
    // A dead link does not count as existing but can still be moved to the trash.
    if (!info.exists() && !info.isSymLink())
        return false;
    return TheTrash().MoveToTrash(target);
}

bool DeleteFileConfirmed(const QString& path, bool ask)
{
    // false stands for a declined question as well as for a failed move, so callers cannot tell
    // them apart by the result.
    if (ask && !ConfirmMsgFmt(sidConfirmDeleteFile, {path}))
        return false;
    return DeleteToRecycleBin(path);
}

bool DeleteFolderConfirmed(const QString& path, bool ask)
{
    if (ask && !ConfirmMsgFmt(sidConfirmDeleteFolder, {path}))
        return false;
    return DeleteToRecycleBin(path);
}

QStringList LoadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Left in place, the mark would become part of the first line and spoil comparisons with it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return SplitTextLines(text);
}

bool ExpandPathPlaceholders(QString& path)
{
    struct TPlaceholder
    {
        const char* Variable;
        bool HasFallback;
        QString Fallback; // where the variable is not set
    };
    const TPlaceholder placeholders[] = {
        {"USERPROFILE", true, QDir::homePath()},
        {"SYSTEMDRIVE", true, QString()}, // the root: "%SYSTEMDRIVE%/x" -> "/x"
        {"PROGRAMFILES", false, QString()},
    };
    // Only a placeholder at the very start counts, and the first hit ends the search, so at most
    // one is replaced.
    for (const TPlaceholder& entry : placeholders) {
        const QString placeholder =
            QLatin1Char('%') + QLatin1String(entry.Variable) + QLatin1Char('%');
        if (!path.startsWith(placeholder, Qt::CaseInsensitive))
            continue;
        QString value = qEnvironmentVariable(entry.Variable);
        // A variable set to an empty value is treated as not set. With no fallback either, path
        // keeps its placeholder.
        if (value.isEmpty() && !entry.HasFallback)
            return false;
        if (value.isEmpty())
            value = entry.Fallback;
        path = value + path.mid(placeholder.size());
        return true;
    }
    return false;
}

QString LongPathForm(const QString& path)
{
    if (path.isEmpty())
        return path;
    // Noted now because cleanPath() and the split both lose a trailing "/".
    const bool trailing = path.endsWith(kDelimiter);
    const QStringList parts = QDir::cleanPath(QDir::current().absoluteFilePath(path))
                                  .split(kDelimiter, Qt::SkipEmptyParts);
    QString result = QString(kDelimiter);
    qsizetype i = 0;
    // Each step resolves links before the next name is looked up, so that name is searched in the
    // real folder. At the first part that does not exist i stays on it.
    for (; i < parts.size(); ++i) {
        const QString next = IncludeTrailingBackslash(result) + OnDiskName(result, parts[i]);
        const QFileInfo info(next);
        if (!info.exists())
            break;
        result = info.canonicalFilePath();
    }
    // Goes on from that index and appends the missing parts: with only /data present, /data/new/x
    // gets "new" and "x" here.
    for (; i < parts.size(); ++i)
        result = IncludeTrailingBackslash(result) + parts[i];
    return trailing ? IncludeTrailingBackslash(result) : result;
}

QString ShortPathForm(const QString& path)
{
    return path;
}
