#include "app/FileTypeRegistration.h"

#include "platform/Processes.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QString XmlEscape(const QString& text)
{
    return text.toHtmlEscaped();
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

} // namespace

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
    return DataHome() + QStringLiteral("applications/kavoren-") + Suffix(ext) +
           QStringLiteral(".desktop");
}

bool RegisterFileType(const QString& ext, const QString& name, int iconIndex,
                      const QString& params, const QString& exePath)
{
    Q_UNUSED(iconIndex);
    if (Suffix(ext).isEmpty() || exePath.isEmpty())
        return false;
    const QString mime = FileTypeMimeName(ext);

    QString xml;
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    xml += QStringLiteral(
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    xml += QStringLiteral("  <mime-type type=\"%1\">\n").arg(mime);
    xml += QStringLiteral("    <comment>%1</comment>\n").arg(XmlEscape(name));
    xml += QStringLiteral("    <glob pattern=\"*.%1\"/>\n").arg(XmlEscape(Suffix(ext)));
    xml += QStringLiteral("  </mime-type>\n</mime-info>\n");

    // The program's "%1" is the opened file: the desktop's field code for one local file.
    QString exec = ExecQuote(exePath);
    if (!params.isEmpty()) {
        QString arg = params;
        if (arg == QLatin1String("%1"))
            exec += QStringLiteral(" %f");
        else
            exec += QLatin1Char(' ') + ExecQuote(arg);
    }
    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=%1\n").arg(EntryEscape(name));
    entry += QStringLiteral("Exec=%1\n").arg(EntryEscape(exec));
    entry += QStringLiteral("MimeType=%1;\n").arg(mime);
    entry += QStringLiteral("NoDisplay=true\n");
    entry += QStringLiteral("Terminal=false\n");

    if (!WriteFile(FileTypeMimeFile(ext), xml.toUtf8()))
        return false;
    if (!WriteFile(FileTypeDesktopFile(ext), entry.toUtf8()))
        return false;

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

    QFile desktop(FileTypeDesktopFile(ext));
    if (!desktop.open(QIODevice::ReadOnly))
        return false;
    QString exec;
    bool handlesType = false;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line.startsWith(QLatin1String("Exec=")))
            exec = ExecUnquote(EntryUnescape(line.mid(5)));
        else if (line.startsWith(QLatin1String("MimeType=")))
            handlesType = line.mid(9).split(QLatin1Char(';')).contains(FileTypeMimeName(ext));
    }
    if (exec.isEmpty() || !handlesType)
        return false;
    const int at = exec.toUpper().indexOf(exePath.toUpper());
    return at == 0 || at == 1;
}
