#pragma once

#include "common/AddOnInterface.h"

#include <QString>
#include <functional>
#include <memory>

// The add-on's automation object: the five calls the program makes on it.
class ILockbridgeServer
{
public:
    virtual ~ILockbridgeServer() = default;
    virtual int GetState() = 0; // 1 means active
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SendApplicationPath(const QString& path) = 0;
    virtual int GetVersion() = 0;
};

// Creates a connection to the add-on's server file; nullptr when none can be made. This build
// has no automation server, so the default connector never connects.
using TLockbridgeConnector =
    std::function<std::unique_ptr<ILockbridgeServer>(const QString& serverFile)>;

// Class key of the add-on's server, under the classes root of the registry store.
QString LockbridgeClassKey();

// The add-on found through its class key and reached through the connector. Each operation
// connects afresh and lets go afterwards; errors of the server are absorbed.
class TLockbridge : public ILockbridge
{
public:
    explicit TLockbridge(TLockbridgeConnector connector = {});

    bool IsInstalled() override;
    bool IsActive() override;
    bool Start() override;
    bool Stop() override;
    QString Version() override;
    bool SendPath(const QString& path) override;

    // The version text for a number the server reports: a dot after the first digit, cut
    // after the fourth digit (2051 gives "2.051").
    static QString FormatVersion(int version);

private:
    std::unique_ptr<ILockbridgeServer> Connect();
    TLockbridgeConnector m_connector;
};

// The process's add-on; tests install one with a fake connector.
ILockbridge& Lockbridge();
void InstallLockbridge(std::unique_ptr<ILockbridge> lockbridge);

bool IsLockbridgeInstalled();
bool IsLockbridgeActive();
bool StartLockbridge();
bool StopLockbridge();
QString GetLockbridgeVersion();
bool SendPathToLockbridge(const QString& path);
