#include "gui/update/UpdateManager.h"

#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "app/Placeholders.h"
#include "app/UpdateAssistant.h"
#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "gui/BackupAppMainForm.h"
#include "gui/NamedWidget.h"
#include "gui/update/UpdateAssistantFrame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kLastSearchValue = QStringLiteral("LastUpdateSearch");

// Day numbers from year 100 to year 9999; anything else was not written by the program.
bool IsPlausibleDayNumber(double days)
{
    return std::isfinite(days) && days >= -657434.0 && days < 2958466.0;
}

QString IdentityOr(const QString& value, uint16_t id)
{
    return value.isEmpty() ? GetString(id) : value;
}

} // namespace

TUpdateManager::TUpdateManager(TBackupAppManager* appManager, QWidget* panel)
    : IAppUpdateManager(appManager), Assistant(std::make_unique<TDMUpdateAssistant>()), Panel(panel)
{
    ReadLastSearch();
    const QString settingsKey = AppManager ? AppManager->SettingsKey : QString();
    Assistant->InfoAddress = UpdateInfoAddress(
        settingsKey,
        IdentityOr(AppManager ? AppManager->UpdateInfoURL : QString(), sidUpdateInfoURL));
    if (const TBackupOptionsManager* options =
            AppManager ? AppManager->OptionsManager.get() : nullptr) {
        Assistant->UseProxy = options->UseProxySettings;
        Assistant->Proxy.Username = options->ProxyUsername;
        Assistant->Proxy.Password = options->ProxyPassword;
        Assistant->Proxy.Server = options->ProxyName;
        Assistant->Proxy.Port = options->ProxyPort;
    }
    BuildPanel();
    Frame->SetAssistant(Assistant.get());
    Frame->CurrentVersion = AppManager ? AppManager->ProgramVersion : TVersion();
    Frame->DownloadPage =
        IdentityOr(AppManager ? AppManager->CustomerPageURL : QString(), sidCustomerPageURL);
    Frame->Reset();
    connect(Frame, &TUpdateAssistantFrame::SearchFinished, this,
            [this](bool succeeded) { SearchFinished(succeeded); });
    for (QPushButton* button : {BackBt, HelpBt})
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
}

TUpdateManager::~TUpdateManager()
{
    // The frame lives with the window; it must not reach the assistant once it is gone.
    if (m_frame) {
        m_frame->Reset();
        m_frame->SetAssistant(nullptr);
    }
}

void TUpdateManager::BuildPanel()
{
    auto* column = new QVBoxLayout(Panel);
    Frame = new TUpdateAssistantFrame(Panel);
    m_frame = Frame;
    column->addWidget(Frame, 1);
    auto* buttons = new QHBoxLayout;
    HelpBt = NewNamed<QPushButton>(Panel, "updateHelpBt");
    BackBt = NewNamed<QPushButton>(Panel, "updateBackBt");
    buttons->addWidget(HelpBt);
    buttons->addStretch(1);
    buttons->addWidget(BackBt);
    column->addLayout(buttons);
}

void TUpdateManager::ReadLastSearch()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString key = AppManager ? AppManager->SettingsKey : QString();
    if (key.isEmpty()) {
        LastSearch = now;
        return;
    }
    // The first start records itself as the last search, so the first offer comes a whole
    // interval later.
    const double days =
        ReadFloat(RootKey::CurrentUser, key, kLastSearchValue, true, DayNumberFromDate(now));
    if (IsPlausibleDayNumber(days)) {
        LastSearch = DateFromDayNumber(days);
        return;
    }
    LastSearch = now;
    WriteFloat(RootKey::CurrentUser, key, kLastSearchValue, DayNumberFromDate(now));
}

int TUpdateManager::DaysSinceLastSearch() const
{
    return DaysBetween(LastSearch, QDateTime::currentDateTime());
}

void TUpdateManager::ShowAssistant()
{
    // A search already under way (the start-up's) goes on when the menu opens the panel again.
    if (!Frame->IsSearching())
        Frame->Reset();
    Panel->show();
    Panel->raise();
    FitWindow();
}

void TUpdateManager::FitWindow()
{
    // At a large font the panel needs more room than the main page has.
    if (AppManager)
        TBackupAppMainForm::FitPageAreaOf(AppManager->MainForm, Panel);
}

void TUpdateManager::ShowAndSearch()
{
    ShowAssistant();
    Search();
}

void TUpdateManager::Search()
{
    Frame->Search();
}

void TUpdateManager::SearchFinished(bool succeeded)
{
    // The answer's texts may need more room than the empty panel did.
    FitWindow();
    // Whoever started it (the start-up offer or the search button), a search that got its
    // answer counts; a failed one leaves the date, so the offer comes again.
    if (!succeeded)
        return;
    LastSearch = QDateTime::currentDateTime();
    if (AppManager && !AppManager->SettingsKey.isEmpty())
        WriteFloat(RootKey::CurrentUser, AppManager->SettingsKey, kLastSearchValue,
                   DayNumberFromDate(LastSearch));
}

void TUpdateManager::ButtonClick(QObject* sender)
{
    if (sender == BackBt) {
        Frame->Reset();
        if (AppManager)
            AppManager->ShowMainPage();
    } else if (sender == HelpBt) {
        if (AppManager)
            AppManager->ShowHelpTopic(QStringLiteral("updateAssistant.html"));
    }
}

std::unique_ptr<IAppUpdateManager> MakeUpdateManager(TBackupAppManager* appManager)
{
    auto* form = appManager ? dynamic_cast<TBackupAppMainForm*>(appManager->MainForm) : nullptr;
    if (!form)
        return std::make_unique<TNoUpdateManager>(appManager);
    return std::make_unique<TUpdateManager>(appManager, form->UpdatePanel());
}
