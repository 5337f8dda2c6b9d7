#include "mailstore/StoreFormat.h"

#include "mailstore/MailStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcStoreFormat, "kavoren.mailstore.format")

namespace {

// A line that a reader would take for the start of a message, with any ">" already put before
// it by an earlier quoting.
bool IsFromLine(const QByteArray& line, qsizetype quotes)
{
    return line.size() >= quotes + 5 && line.mid(quotes, 5) == "From ";
}

qsizetype LeadingQuotes(const QByteArray& line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == '>')
        ++n;
    return n;
}

// The "From " line Thunderbird itself writes, dated as the message file.
QByteArray SeparatorFor(const QFileInfo& message)
{
    const QDateTime when = message.lastModified().toUTC();
    return "From - " +
           QLocale::c().toString(when, QStringLiteral("ddd MMM d HH:mm:ss yyyy")).toLatin1() +
           "\r\n";
}

QByteArray LineEnd(const QByteArray& text)
{
    return text.contains("\r\n") || !text.contains('\n') ? QByteArray("\r\n") : QByteArray("\n");
}

// Puts replacement in the place of path (a file or a folder). The old one is moved aside first
// and put back when the new one cannot take its place, so that a failure loses neither.
bool ReplaceWith(const QString& path, const QString& replacement)
{
    const QString aside = path + QStringLiteral(".before-conversion");
    if (!QFile::rename(path, aside))
        return false;
    if (!QFile::rename(replacement, path)) {
        QFile::rename(aside, path);
        return false;
    }
    const QFileInfo old(aside);
    if (old.isDir() && !old.isSymLink())
        QDir(aside).removeRecursively();
    else
        QFile::remove(aside);
    return true;
}

void RemoveIndexOf(const QString& folder)
{
    QFile::remove(folder + QStringLiteral(".msf"));
}

// Folders below root: the maildir folders (directories with "cur/") or the mbox files, depth
// first, the ".sbd" directories walked.
void CollectFolders(const QString& dir, bool maildirs, QStringList& out)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (maildirs && QFileInfo(entry.filePath() + QStringLiteral("/cur")).isDir())
                out.append(entry.filePath());
            if (name.endsWith(QLatin1String(".sbd")))
                CollectFolders(entry.filePath(), maildirs, out);
        } else if (!maildirs && entry.isFile() && IsMailboxFileName(name)) {
            out.append(entry.filePath());
        }
    }
}

bool MaildirFolderToMbox(const QString& folder)
{
    const QFileInfoList messages =
        QDir(folder + QStringLiteral("/cur")).entryInfoList(QDir::Files, QDir::Name);
    const QString converted = folder + QStringLiteral(".mbox-converted");
    QSaveFile out(converted);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QFileInfo& message : messages) {
        QFile in(message.filePath());
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = in.readAll();
        const QByteArray end = LineEnd(text);
        out.write(SeparatorFor(message));
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype stop = text.indexOf('\n', start);
            stop = stop < 0 ? text.size() : stop + 1;
            const QByteArray line = text.mid(start, stop - start);
            if (IsFromLine(line, LeadingQuotes(line)))
                out.write(">");
            out.write(line);
            start = stop;
        }
        if (!text.isEmpty() && !text.endsWith('\n'))
            out.write(end);
        out.write(end); // the blank line before the next "From "
    }
    if (!out.commit())
        return false;
    // The folder's directory gives way to its mailbox file.
    if (!ReplaceWith(folder, converted)) {
        QFile::remove(converted);
        qCWarning(lcStoreFormat) << "cannot put the converted mailbox in place of" << folder;
        return false;
    }
    RemoveIndexOf(folder);
    return true;
}

bool MboxFileToMaildir(const QString& mailbox)
{
    QFile in(mailbox);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    in.close();

    const QString staging = mailbox + QStringLiteral(".maildir-converted");
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging + QStringLiteral("/cur")) ||
        !QDir().mkpath(staging + QStringLiteral("/tmp")))
        return false;
    int count = 0;
    QByteArray message;
    bool inMessage = false;
    auto flush = [&]() {
        if (!inMessage)
            return true;
        // The blank line that separates messages belongs to the file, not to the message.
        if (message.endsWith("\r\n\r\n"))
            message.chop(2);
        else if (message.endsWith("\n\n"))
            message.chop(1);
        QFile file(staging + QStringLiteral("/cur/%1.eml").arg(++count, 6, 10, QLatin1Char('0')));
        return file.open(QIODevice::WriteOnly) && file.write(message) == message.size();
    };
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype stop = text.indexOf('\n', start);
        stop = stop < 0 ? text.size() : stop + 1;
        const QByteArray line = text.mid(start, stop - start);
        start = stop;
        const qsizetype quotes = LeadingQuotes(line);
        if (quotes == 0 && IsFromLine(line, 0)) {
            if (!flush())
                return false;
            message.clear();
            inMessage = true;
            continue;
        }
        // Text before the first "From " line is not in mbox form; kept as a message of its
        // own rather than lost.
        inMessage = true;
        message += quotes > 0 && IsFromLine(line, quotes) ? line.mid(1) : line;
    }
    if (!flush())
        return false;
    if (!ReplaceWith(mailbox, staging)) {
        QDir(staging).removeRecursively();
        qCWarning(lcStoreFormat) << "cannot put the converted folder in place of" << mailbox;
        return false;
    }
    RemoveIndexOf(mailbox);
    return true;
}

} // namespace

bool ConvertMaildirToMbox(const QString& root)
{
    QStringList folders;
    CollectFolders(root, true, folders);
    bool ok = true;
    for (const QString& folder : std::as_const(folders))
        ok = MaildirFolderToMbox(folder) && ok;
    return ok;
}

bool ConvertMboxToMaildir(const QString& root)
{
    QStringList mailboxes;
    CollectFolders(root, false, mailboxes);
    bool ok = true;
    for (const QString& mailbox : std::as_const(mailboxes))
        ok = MboxFileToMaildir(mailbox) && ok;
    return ok;
}
