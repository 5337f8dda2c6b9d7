#pragma once

#include "app/AppSubManagers.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <memory>

class QPushButton;
class QWidget;
class TDMUpdateAssistant;
class TUpdateAssistantFrame;

// The update panel of the main window: the assistant frame with the Back and Help buttons,
// and the date of the last successful search, kept in the settings as "LastUpdateSearch".
class TUpdateManager : public QObject, public IAppUpdateManager
{
    Q_OBJECT

public:
    // Builds the panel into panel (the main window's place for it). The proxy settings are
    // taken from the options now; a change takes effect at the next start.
    TUpdateManager(TBackupAppManager* appManager, QWidget* panel);
    ~TUpdateManager() override;

    // IAppUpdateManager
    int DaysSinceLastSearch() const override;
    void ShowAndSearch() override;
    void Show() override { ShowAssistant(); }

    void ShowAssistant();
    void Search();
    void ButtonClick(QObject* sender);

    QDateTime LastSearch;
    std::unique_ptr<TDMUpdateAssistant> Assistant;

    QWidget* Panel = nullptr;
    TUpdateAssistantFrame* Frame = nullptr;
    QPushButton* BackBt = nullptr;
    QPushButton* HelpBt = nullptr;

private:
    void BuildPanel();
    void ReadLastSearch();
    void FitWindow();
    void SearchFinished(bool succeeded);

    // The frame belongs to the window, which may go first.
    QPointer<TUpdateAssistantFrame> m_frame;
};

// The update manager of the main window, or the stand-in when there is no main window.
std::unique_ptr<IAppUpdateManager> MakeUpdateManager(TBackupAppManager* appManager);
