#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Encryption the backup wizard preselects for a protected backup.
enum TEncryptionMethod : uint8_t {
    emZipCrypto = 0,
    emAes128 = 1,
    emAes192 = 2,
    emAes256 = 3,
};

// The group of settings that the backup wizard copies, changes and copies back as a whole.
// Folder paths end with "/" unless empty.
struct TBackupOptions
{
    QString DefaultBackupFolder;
    QString RecentBackupFolder;
    bool UseRecentBackupFolder = true;
    QString DefaultRestoreFolder;
    QString RecentRestoreFolder;
    bool UseRecentRestoreFolder = true;
    QString TempFolder;
    uint8_t CompressionLevel = 1; // 0 stores, 9 compresses most
    bool DoEnctyption = false;
    bool DoCRCCheck = true;
    bool DoCompleteCheck = true;
    bool AllwaysDoManualBackup = false;
};

// The settings as the lower layers need them, with their defaults for a first start (the
// folders that depend on the user's environment come from DefaultOptions, common/OptionsStore.h).
// LoadOptionsSnapshot reads one from the store; the window's options manager is one. Model and
// engine take it by value or reference and never see the manager itself.
struct TOptionsSnapshot
{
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
    // Not stored: the window asks the add-on when it loads the settings.
    bool AddOnInstalled = false;
    bool AddOnActive = false;
    bool DoUpdateSearch = true;
    uint16_t SearchInterval = 90;
    bool UseProxySettings = false;
    QString ProxyUsername;
    QString ProxyPassword;
    uint16_t ProxyPort = 0;
    QString ProxyName;
    // Preselected encryption of a protected backup (the security tab's track bar).
    TEncryptionMethod EncryptionMethod = emAes256;
    // Folders searched for portable copies of the mail client.
    QStringList PortableSearchPaths;
};
