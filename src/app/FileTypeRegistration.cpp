#include "app/FileTypeRegistration.h"

#include "platform/Processes.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// The resource initialiser of this static library has to be referenced explicitly or the linker
// drops it; its declaration must not fall into a namespace.
static void InitDesktopFiles()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(DesktopFiles);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace {

QString DataHome()
{
    // The desktop looks for MIME types and application entries below the user's application
    // data ($XDG_DATA_HOME, else ~/.local/share).
    return TheSpecialFolders().AppData();
}

QString Suffix(const QString& ext)
{
    QString s = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
    return s.toLower();
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

// One argument of an Exec line: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, and "%" doubled so it is not taken for a field code.
QString ExecQuote(const QString& arg)
{
    QString out;
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Desktop entry string values escape backslashes (and control characters) once more.
QString EntryEscape(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

QString EntryUnescape(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else if (n == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else if (n == QLatin1Char('s'))
                out += QLatin1Char(' ');
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// Removes the Exec quoting again so that the program path can be compared as written.
QString ExecUnquote(const QString& exec)
{
    QString out;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('\\') && i + 1 < exec.size())
            out += exec.at(++i);
        else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%'))
            out += exec.at(++i);
        else
            out += c;
    }
    return out;
}

void RunQuietly(const QString& program, const QStringList& args)
{
    // The caches these tools rebuild only speed the desktop up; without them the files we
    // wrote still take effect, so a missing tool or a failure is not an error.
    TheProcesses().RunProgram(program, args);
}

// The data files an installation puts in place, compiled in so that a program run from anywhere
// registers exactly the same launcher, icon and MIME types for the user.
QByteArray DesktopData(const QString& name)
{
    InitDesktopFiles();
    QFile file(QStringLiteral(":/desktop/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the registration reads back from a launcher: its command and the types it opens.
struct TLauncher
{
    QString Exec;
    QStringList MimeTypes;
};

TLauncher ReadLauncher(const QString& path)
{
    TLauncher launcher;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return launcher;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line.startsWith(QLatin1String("Exec=")))
            launcher.Exec = ExecUnquote(EntryUnescape(line.mid(5)));
        else if (line.startsWith(QLatin1String("MimeType=")))
            launcher.MimeTypes = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return launcher;
}

bool StartsWithProgram(const QString& exec, const QString& exePath)
{
    const int at = exec.toUpper().indexOf(exePath.toUpper());
    return at == 0 || at == 1;
}

// The installed launcher with the command and the types of this registration in place of its
// own; every other line stays as installed.
QByteArray UserLauncher(const QString& exec, const QStringList& mimeTypes)
{
    QStringList lines = QString::fromUtf8(DesktopData(QStringLiteral("launcher.desktop")))
                            .split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=") + EntryEscape(exec);
        else if (line.startsWith(QLatin1String("MimeType=")))
            line = QStringLiteral("MimeType=") + mimeTypes.join(QLatin1Char(';')) +
                   QLatin1Char(';');
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

} // namespace

QString DesktopAppId()
{
    return QStringLiteral(KAVOREN_APP_ID);
}

QString FileTypeMimeName(const QString& ext)
{
    return QStringLiteral("application/x-kavoren-") + Suffix(ext);
}

QString FileTypeMimeFile(const QString& ext)
{
    return DataHome() + QStringLiteral("mime/packages/kavoren-") + Suffix(ext) +
           QStringLiteral(".xml");
}

QString FileTypeDesktopFile(const QString& ext)
{
    Q_UNUSED(ext);
    return DataHome() + QStringLiteral("applications/") + DesktopAppId() +
           QStringLiteral(".desktop");
}

QString FileTypeIconFile()
{
    return DataHome() + QStringLiteral("icons/hicolor/scalable/apps/") + DesktopAppId() +
           QStringLiteral(".svg");
}

bool RegisterFileType(const QString& ext, const QString& name, int iconIndex,
                      const QString& params, const QString& exePath)
{
    Q_UNUSED(name);
    Q_UNUSED(iconIndex);
    if (Suffix(ext).isEmpty() || exePath.isEmpty())
        return false;
    const QByteArray mimeXml = DesktopData(QStringLiteral("kavoren-%1.xml").arg(Suffix(ext)));
    if (mimeXml.isEmpty())
        return false;
    const QString mime = FileTypeMimeName(ext);

    // The program's "%1" is the opened file: the desktop's field code for one local file.
    QString exec = ExecQuote(exePath);
    if (!params.isEmpty()) {
        if (params == QLatin1String("%1"))
            exec += QStringLiteral(" %f");
        else
            exec += QLatin1Char(' ') + ExecQuote(params);
    }
    // The launcher is one for all types: the ones registered before for the same program stay.
    const QString launcherPath = FileTypeDesktopFile(ext);
    const TLauncher before = ReadLauncher(launcherPath);
    QStringList mimeTypes;
    if (StartsWithProgram(before.Exec, exePath))
        mimeTypes = before.MimeTypes;
    if (!mimeTypes.contains(mime))
        mimeTypes.append(mime);

    if (!WriteFile(FileTypeMimeFile(ext), mimeXml))
        return false;
    if (!WriteFile(FileTypeIconFile(), DesktopData(QStringLiteral("icon.svg"))))
        return false;
    if (!WriteFile(launcherPath, UserLauncher(exec, mimeTypes)))
        return false;
    // Earlier versions wrote a hidden entry of their own for each type.
    QFile::remove(DataHome() + QStringLiteral("applications/kavoren-") + Suffix(ext) +
                  QStringLiteral(".desktop"));

    RunQuietly(QStringLiteral("update-mime-database"), {DataHome() + QStringLiteral("mime")});
    RunQuietly(QStringLiteral("update-desktop-database"),
               {DataHome() + QStringLiteral("applications")});
    return true;
}

bool IsFileTypeRegistered(const QString& ext, const QString& exePath)
{
    if (Suffix(ext).isEmpty() || exePath.isEmpty())
        return false;
    QFile mimeFile(FileTypeMimeFile(ext));
    if (!mimeFile.open(QIODevice::ReadOnly))
        return false;
    const QString xml = QString::fromUtf8(mimeFile.readAll());
    if (!xml.contains(QStringLiteral("type=\"%1\"").arg(FileTypeMimeName(ext))) ||
        !xml.contains(QStringLiteral("pattern=\"*.%1\"").arg(Suffix(ext))))
        return false;
    const TLauncher launcher = ReadLauncher(FileTypeDesktopFile(ext));
    return launcher.MimeTypes.contains(FileTypeMimeName(ext)) &&
           StartsWithProgram(launcher.Exec, exePath);
}
