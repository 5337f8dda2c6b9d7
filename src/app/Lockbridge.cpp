#include "app/Lockbridge.h"

#include "common/RegistryFunctions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAddOn, "kavoren.addon")

namespace {

const QString kClassId = QStringLiteral("{6F3C2A41-8B7D-4E52-9A1C-3D5E7F90B214}");

std::unique_ptr<ILockbridge>& Instance()
{
    static std::unique_ptr<ILockbridge> instance;
    return instance;
}

} // namespace

QString LockbridgeClassKey()
{
    return QStringLiteral("\\CLSID\\") + kClassId + QStringLiteral("\\InprocServer32\\");
}

TLockbridge::TLockbridge(TLockbridgeConnector connector) : m_connector(std::move(connector)) {}

std::unique_ptr<ILockbridgeServer> TLockbridge::Connect()
{
    try {
        if (!KeyExists(RootKey::ClassesRoot, LockbridgeClassKey()))
            return nullptr;
        QString server;
        ReadStringNoCreate(RootKey::ClassesRoot, LockbridgeClassKey(), QString(), server);
        // A key left behind after its file is gone counts as not installed; a folder at that path
        // does too, since isFile is false for it.
        if (server.isEmpty() || !QFileInfo(server).isFile())
            return nullptr;
        if (!m_connector)
            return nullptr;
        return m_connector(server);
    } catch (const std::exception& e) {
        // IsInstalled has no handler of its own and relies on this one to get nullptr instead of
        // an exception.
        qCWarning(lcAddOn) << "add-on not reachable:" << e.what();
        return nullptr;
    }
}

bool TLockbridge::IsInstalled()
{
    return Connect() != nullptr;
}

bool TLockbridge::IsActive()
{
    try {
        auto server = Connect();
        return server && server->GetState() == 1;
    } catch (const std::exception& e) {
        qCWarning(lcAddOn) << "add-on state:" << e.what();
        return false;
    }
}

bool TLockbridge::Start()
{
    try {
        auto server = Connect();
        if (!server)
            return false;
        server->Start();
        // The state is read back after the call, so true means that the add-on reports itself
        // active, not merely that Start returned.
        return server->GetState() == 1;
    } catch (const std::exception& e) {
        qCWarning(lcAddOn) << "add-on start:" << e.what();
        return false;
    }
}

bool TLockbridge::Stop()
{
    try {
        auto server = Connect();
        if (!server)
            return false;
        server->Stop();
        return server->GetState() == 0;
    } catch (const std::exception& e) {
        qCWarning(lcAddOn) << "add-on stop:" << e.what();
        return false;
    }
}

QString TLockbridge::FormatVersion(int version)
{
    QString digits = QString::number(version);
    // A single digit such as 7 has nothing to put after the dot and stays "7"; a negative number
    // is returned unchanged. Otherwise 20514 is cut to "2051" and becomes "2.051".
    if (version < 0 || digits.size() < 2)
        return digits;
    digits.truncate(4);
    return digits.left(1) + QLatin1Char('.') + digits.mid(1);
}

QString TLockbridge::Version()
{
    try {
        auto server = Connect();
        if (!server)
            return QStringLiteral("0.0.0.0");
        return FormatVersion(server->GetVersion());
    } catch (const std::exception& e) {
        qCWarning(lcAddOn) << "add-on version:" << e.what();
        return QStringLiteral("0.0.0.0");
    }
}

bool TLockbridge::SendPath(const QString& path)
{
    try {
        auto server = Connect();
        if (server) {
            // Queued events run before and after the call, so other code of the program can be
            // entered while SendPath is still active.
            QCoreApplication::processEvents();
            server->SendApplicationPath(path);
            QCoreApplication::processEvents();
        }
    } catch (const std::exception& e) {
        qCWarning(lcAddOn) << "add-on path:" << e.what();
    }
    // The add-on gives no answer to this call.
    return false;
}

ILockbridge& Lockbridge()
{
    auto& instance = Instance();
    if (!instance)
        instance = std::make_unique<TLockbridge>();
    return *instance;
}

void InstallLockbridge(std::unique_ptr<ILockbridge> lockbridge)
{
    // The former object is destroyed here, so a reference obtained earlier from Lockbridge() must
    // not be used afterwards. Installing nullptr makes the next Lockbridge() call create the
    // default one.
    Instance() = std::move(lockbridge);
}

bool IsLockbridgeInstalled() { return Lockbridge().IsInstalled(); }
bool IsLockbridgeActive() { return Lockbridge().IsActive(); }
bool StartLockbridge() { return Lockbridge().Start(); }
bool StopLockbridge() { return Lockbridge().Stop(); }
QString GetLockbridgeVersion() { return Lockbridge().Version(); }
bool SendPathToLockbridge(const QString& path) { return Lockbridge().SendPath(path); }
