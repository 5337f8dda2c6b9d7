/*
 * Finds the Thunderbird program and its profiles.ini by looking at the file system.
 * ProgramCandidates only lists paths; FindProgram checks them, first for a real program, directly
 * or through a wrapper script, and then for anything executable. ProfilesIniPath walks DataFolders
 * in the same first-match way. Nothing is cached, so each call sees the current state of the disk.
 */
#include "target/ThunderbirdLocator.h"

#include "common/TextFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ThunderbirdLocator {

namespace {

const QString kProgramName = QStringLiteral("thunderbird");
// Only the start of a wrapper script is read: the launch line of a real one is well inside.
constexpr qint64 kScriptReadLimit = 256 * 1024;

bool IsExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.isExecutable();
}

// The real program behind path: symlinks followed, and it must have its application.ini.
QString RealProgram(const QString& path)
{
    if (!IsExecutableFile(path))
        return {};
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return {};
    // This file tells the real program from a launcher: a link that ends at a general tool such as
    // "/usr/bin/snap" is rejected here.
    if (!QFileInfo::exists(QFileInfo(real).absolutePath() + QStringLiteral("/application.ini")))
        return {};
    return real;
}

bool IsScript(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

// The real programs that a wrapper script names by absolute path: a file named like the
// program, or a folder holding one ("exec /usr/lib/thunderbird/thunderbird", "LIBDIR=/opt/tb").
QString ProgramNamedInScript(const QString& script)
{
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(kScriptReadLimit));
    // A match starts at a slash and ends at a blank, quote, "$" or other shell character.
    // "$DIR/thunderbird" thus yields "/thunderbird", which is dropped later unless such a program
    // exists.
    static const QRegularExpression kAbsolutePath(QStringLiteral("/[^\\s\"'`;|&<>(){}$]+"));
    const QString ownName = QFileInfo(script).fileName();
    auto it = kAbsolutePath.globalMatch(text);
    while (it.hasNext()) {
        const QString path = it.next().captured(0);
        // Paths without the program's name in them, such as "/bin/sh" in the first line, are
        // skipped.
        if (!path.contains(kProgramName, Qt::CaseInsensitive))
            continue;
        QStringList tries;
        if (QFileInfo(path).isDir()) {
            const QString folder = IncludeTrailingBackslash(path);
            // A script "thunderbird-esr" that names the folder "/usr/lib/thunderbird" leads first
            // to "thunderbird-esr" in that folder, then to "thunderbird".
            tries << folder + ownName << folder + kProgramName;
        } else {
            tries << path;
        }
        for (const QString& candidate : tries) {
            // A path that leads back to the script itself gives no new program.
            if (QFileInfo(candidate).canonicalFilePath() == QFileInfo(script).canonicalFilePath())
                continue;
            const QString real = RealProgram(candidate);
            if (!real.isEmpty())
                return real;
        }
    }
    return {};
}

} // namespace

QStringList ProgramCandidates()
{
    QStringList candidates;
    const QString home = QDir::homePath();
    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : path) {
        // A relative folder on the PATH is made absolute against the working folder. Whether the
        // file exists is left to FindProgram.
        const QString candidate = QDir(folder).absoluteFilePath(kProgramName);
        if (!candidates.contains(candidate))
            candidates << candidate;
    }
    const QStringList usual = {
        QStringLiteral("/usr/lib/thunderbird/thunderbird"),
        QStringLiteral("/usr/lib64/thunderbird/thunderbird"),
        QStringLiteral("/opt/thunderbird/thunderbird"),
        QStringLiteral("/usr/local/lib/thunderbird/thunderbird"),
        QStringLiteral("/usr/local/lib64/thunderbird/thunderbird"),
        QStringLiteral("/usr/local/thunderbird/thunderbird"),
        home + QStringLiteral("/.local/share/flatpak/app/org.mozilla.Thunderbird/current/active/files/lib/thunderbird/thunderbird"),
        QStringLiteral("/var/lib/flatpak/app/org.mozilla.Thunderbird/current/active/files/lib/thunderbird/thunderbird"),
        home + QStringLiteral("/.local/share/flatpak/exports/bin/org.mozilla.Thunderbird"),
        QStringLiteral("/var/lib/flatpak/exports/bin/org.mozilla.Thunderbird"),
        QStringLiteral("/snap/bin/thunderbird"),
    };
    // A place already found through the PATH keeps its earlier, better rank.
    for (const QString& candidate : usual)
        if (!candidates.contains(candidate))
            candidates << candidate;
    return candidates;
}

QString FindProgram(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        QString real = RealProgram(candidate);
        // The script is read only if the candidate is not a real program itself.
        if (real.isEmpty() && IsExecutableFile(candidate) && IsScript(candidate))
            real = ProgramNamedInScript(candidate);
        if (!real.isEmpty())
            return real;
    }
    // A second pass, so that a launcher early in the list does not win over a real program further
    // down. The path is returned unresolved, because the target of a launcher link may be a
    // general tool that needs the link's name to know what to start.
    for (const QString& candidate : candidates)
        if (IsExecutableFile(candidate))
            return candidate;
    return {};
}

// The order is the priority. The list must not become empty: ProfilesIniPath and
// TThunderbirdApplication::ResolveProfilePath take its first entry without a check.
QStringList DataFolders()
{
    const QString home = QDir::homePath();
    return {
        home + QStringLiteral("/.thunderbird/"),
        home + QStringLiteral("/.var/app/org.mozilla.Thunderbird/.thunderbird/"),
        home + QStringLiteral("/snap/thunderbird/common/.thunderbird/"),
    };
}

QString ProfilesIniPath()
{
    const QStringList folders = DataFolders();
    for (const QString& folder : folders) {
        const QString ini = folder + QStringLiteral("profiles.ini");
        if (QFileInfo(ini).isFile())
            return ini;
    }
    // The caller has to test for the file, as TThunderbirdApplication::CheckInstallation does.
    return folders.first() + QStringLiteral("profiles.ini");
}

} // namespace ThunderbirdLocator
