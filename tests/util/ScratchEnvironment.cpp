/*
 * Redirects the process environment to a temporary folder and puts it back on destruction. The
 * constructor saves the old values first, then sets the new ones, writes the stub program and puts
 * its folder in front of PATH. The destructor body runs before the folder member is destroyed, so
 * the variables stop pointing there before it is removed.
 */
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>

namespace {
// The destructor restores just these, so a variable newly set in the constructor must be added
// here.
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "KAVOREN_REGISTRY", "PATH"};

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

bool WriteStubThunderbird(const QString& folder, const QString& version)
{
    const QString program = QDir(folder).absoluteFilePath(QStringLiteral("thunderbird"));
    return QDir().mkpath(folder) && WriteFile(program, "#!/bin/sh\nexit 0\n") &&
           QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner |
                                              QFileDevice::ExeUser) &&
           WriteFile(QDir(folder).absoluteFilePath(QStringLiteral("application.ini")),
                     "[App]\nVendor=Mozilla\nName=Thunderbird\nVersion=" + version.toUtf8() +
                         "\n");
}

ScratchEnvironment::ScratchEnvironment()
{
    for (const char* name : kVariables)
        m_saved.append({name, qgetenv(name)});
    const QString home = m_dir.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qputenv("KAVOREN_REGISTRY", QFile::encodeName(home + "/registry.reg"));
    QDir().mkpath(home + "/.config");
    if (!WriteStubThunderbird(StubThunderbirdFolder(), StubThunderbirdVersion()))
        qFatal("cannot write the stub Thunderbird into %s", qPrintable(home));
    // The old PATH is joined only when non-empty, as a trailing colon would add the current
    // directory to the search.
    QByteArray path = QFile::encodeName(QDir::toNativeSeparators(StubThunderbirdFolder()));
    const QByteArray oldPath = qgetenv("PATH");
    if (!oldPath.isEmpty())
        path += ':' + oldPath;
    qputenv("PATH", path);
}

ScratchEnvironment::~ScratchEnvironment()
{
    for (const auto& [name, value] : m_saved) {
        // A null value means the variable was unset; one set to empty is saved as non-null and
        // restored as empty.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}
