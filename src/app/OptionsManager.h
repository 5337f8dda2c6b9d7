#pragma once

#include "app/AppForms.h"
#include "app/AppSubManagers.h"
#include "common/OptionsSnapshot.h"
#include "common/Version.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The program's persistent settings. Loaded from the current user's settings key when the
// object is created (a missing value is written with its default), saved when it is destroyed
// and whenever the options dialog is confirmed.
class TBackupOptionsManager : public TBackupAppSubManager
{
public:
    explicit TBackupOptionsManager(TBackupAppManager* appManager);
    ~TBackupOptionsManager() override;

    bool OpenInViewer = true;
    QString AppDataFolder;
    TBackupOptions Options;
    bool DoSilentBackup = true;
    bool DoDeleteCount = true;
    bool DoDeleteAge = true;
    // Held wider than a byte: the dialog offers up to 999 and a count must not wrap.
    uint16_t DeleteCount = 10;
    uint16_t DeleteAge = 30;
    bool ShowAppActiveMsg = true;
    bool ShowOverrideBackupMsg = true;
    bool ShowOverrideExistingMsg = true;
    bool ShowConfirmCancelMsg = true;
    bool ShowParamfileInfoPage = true;
    bool DoAutoRun = true;
    bool CloseOnlyWhenInactive = true;
    bool AddOnInstalled = false;
    bool AddOnActive = false;
    TVersion AddOnVersion;
    bool DoUpdateSearch = true;
    uint16_t SearchInterval = 90;
    bool UseProxySettings = false;
    QString ProxyUsername;
    QString ProxyPassword;
    uint16_t ProxyPort = 0;
    QString ProxyName;
    // Preselected encryption of a protected backup (the security tab's track bar).
    TEncryptionMethod EncryptionMethod = emAes256;

    virtual void OptionsToForm();
    virtual void FormToOptions();
    virtual void RegisterFileTypeClick(TFileKind kind);
    virtual void AddOnStartStopClick();
    virtual void RestoreMessagesClick();
    virtual void ShowOptions();
    virtual void LoadOptions();
    virtual void SaveOptions();

    // The settings as the lower layers take them.
    virtual TOptionsSnapshot Snapshot() const;

    QString SettingsKey() const;
    QString MessagesKey() const;
    QString DefaultBackupFolder() const { return m_defaultBackupFolder; }
    TAddOnView AddOnView() const;

    static QString FileExt(TFileKind kind);
    // The text of a registration button: "Register ... (*.kvb)" or "... already registered".
    static QString RegisterButtonCaption(TFileKind kind, bool registered);
    // The hint shown under the compression track bar for a level.
    static uint16_t CompressionHintId(int level);

protected:
    IOptionsForm* Form() const;
    QString ProgramFile() const;
    bool m_saved = false; // set by a derived destructor that has already saved

private:
    QString m_defaultBackupFolder;
};

// Adds the search folders for portable copies of the mail client.
class TTBOptionsManager : public TBackupOptionsManager
{
public:
    explicit TTBOptionsManager(TBackupAppManager* appManager);
    ~TTBOptionsManager() override;

    QStringList PortableSearchPaths;

    void OptionsToForm() override;
    void FormToOptions() override;
    void LoadOptions() override;
    void SaveOptions() override;
    TOptionsSnapshot Snapshot() const override;

    virtual void TestPortablePathsClick();
    virtual void AddPortablePathClick();
    virtual void ShowPortableOptions();
    void CheckPortablePaths();

    // Whether a folder holds a usable portable installation with at least one profile (tests
    // replace it).
    static std::function<bool(const QString& folder)>& PortablePathChecker();
};
