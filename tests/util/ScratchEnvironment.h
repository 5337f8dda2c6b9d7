#pragma once

#include <QTemporaryDir>
#include <QString>

// Points HOME, the XDG folders and the registry store at a fresh temporary folder for the
// lifetime of the object, so that a test never reads or writes the real user's data. A stub
// Thunderbird program (a script with its application.ini) comes first on PATH, so that what
// a test finds never depends on the machine's mail client or on one the developer is running.
class ScratchEnvironment
{
public:
    ScratchEnvironment();
    ~ScratchEnvironment();
    ScratchEnvironment(const ScratchEnvironment&) = delete;
    ScratchEnvironment& operator=(const ScratchEnvironment&) = delete;

    QString Home() const { return m_dir.path() + QLatin1Char('/'); }
    QString RegistryFile() const { return Home() + QStringLiteral("registry.reg"); }
    // The stub program's folder (first on PATH) and the version its application.ini gives.
    QString StubThunderbirdFolder() const { return Home() + QStringLiteral("stub-thunderbird/"); }
    static QString StubThunderbirdVersion() { return QStringLiteral("153.9.0"); }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Writes a stub Thunderbird program and its application.ini into folder.
bool WriteStubThunderbird(const QString& folder, const QString& version);
