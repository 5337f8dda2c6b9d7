#pragma once

#include "app/AppForms.h"
#include "app/AppSubManagers.h"
#include "common/OptionsSnapshot.h"
#include "common/OptionsStore.h"
#include "common/Version.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The program's persistent settings, held as the snapshot's fields so that readers take them
// directly. Loaded from the current user's settings key when the object is created (a missing
// value is written with its default), saved when it is destroyed and whenever the options dialog
// is confirmed. Which values exist, their defaults and ranges: OptionTable (common/OptionsStore.h).
class TBackupOptionsManager : public TBackupAppSubManager, public TOptionsSnapshot
{
public:
    explicit TBackupOptionsManager(TBackupAppManager* appManager);
    ~TBackupOptionsManager() override;

    // Filled at load from the add-on ("0.0.0.0" when no version can be read); not stored.
    TVersion AddOnVersion;

    virtual void OptionsToForm();
    virtual void FormToOptions();
    virtual void RegisterFileTypeClick(TFileKind kind);
    virtual void AddOnStartStopClick();
    virtual void RestoreMessagesClick();
    virtual void ShowOptions();
    // Not virtual: the constructor loads and the destructor saves, and every option, the
    // portable search folders among them, is a row of the one table.
    void LoadOptions();
    void SaveOptions();

    // The settings as the lower layers take them.
    TOptionsSnapshot Snapshot() const { return *this; }

    QString SettingsKey() const;
    QString MessagesKey() const;
    TSettingsLocation Location() const;
    TAddOnView AddOnView() const;

    static QString FileExt(TFileKind kind);
    // The text of a registration button: "Register ... (*.kvb)" or "... already registered".
    static QString RegisterButtonCaption(TFileKind kind, bool registered);
    // The hint shown under the compression track bar for a level.
    static uint16_t CompressionHintId(int level);

protected:
    IOptionsForm* Form() const;
    QString ProgramFile() const;
};

// Adds the dialog's tab of search folders for portable copies of the mail client.
class TTBOptionsManager : public TBackupOptionsManager
{
public:
    explicit TTBOptionsManager(TBackupAppManager* appManager);

    void OptionsToForm() override;
    void FormToOptions() override;

    virtual void TestPortablePathsClick();
    virtual void AddPortablePathClick();
    virtual void ShowPortableOptions();
    void CheckPortablePaths();

    // Whether a folder holds a usable portable installation with at least one profile (tests
    // replace it).
    static std::function<bool(const QString& folder)>& PortablePathChecker();
};
