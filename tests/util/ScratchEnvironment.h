#pragma once

#include <QTemporaryDir>
#include <QString>

// Points HOME, the XDG folders and the registry store at a fresh temporary folder for the
// lifetime of the object, so that a test never reads or writes the real user's data.
class ScratchEnvironment
{
public:
    ScratchEnvironment();
    ~ScratchEnvironment();
    ScratchEnvironment(const ScratchEnvironment&) = delete;
    ScratchEnvironment& operator=(const ScratchEnvironment&) = delete;

    QString Home() const { return m_dir.path() + QLatin1Char('/'); }
    QString RegistryFile() const { return Home() + QStringLiteral("registry.reg"); }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};
