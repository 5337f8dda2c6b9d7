#pragma once

#include "app/AppForms.h"

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QToolButton;
class TKVBStartButton;

// The main window: a header strip with the window buttons and the three menu buttons, and one
// page area at a time (the main page, the two wizards, the viewer, the update panel). The
// application manager decides what happens; this class only shows it.
class TBackupAppMainForm : public QWidget, public IMainForm
{
    Q_OBJECT

public:
    explicit TBackupAppMainForm(QWidget* parent = nullptr);
    ~TBackupAppMainForm() override;

    static constexpr int kClientWidth = 640;
    static constexpr int kClientHeight = 480;
    static constexpr int kHeaderHeight = 48;

    // IMainForm
    void BindHandlers(std::function<void(TMainButton)> buttonClick,
                      std::function<void(TMenuItem)> menuClick) override;
    void SetVersionText(const QString& text) override;
    void SetStartButtonEnabled(TMainButton button, bool enabled) override;
    void SetMenusEnabled(bool enabled) override;
    void SetMenuButtonsVisible(bool visible) override;
    void SetCloseButtonEnabled(bool enabled) override;
    void ShareRecentFolders(int count, const QString& regKey, const QString& regValue) override;
    void ArrangePages(int width, int height) override;
    void ShowMainPanel() override;
    void HideViewerAndUpdatePanels() override;
    void PopupMenu(TMenuItem menuButton) override;
    void ShowWindow() override;
    void MinimizeApp() override;
    void CloseWindow() override;
    void BindFileDrop(std::function<bool(const QString&)> accepts,
                      std::function<void(const QString&)> open) override;

    TKVBStartButton* StartButton(TMainButton button) const;
    QPushButton* MenuButton(TMenuItem menuButton) const;
    QAction* MenuAction(TMenuItem item) const;
    QMenu* Menu(TMenuItem menuButton) const;

    // The page areas other Parts fill; each covers the place of the main page.
    QWidget* MainPanel() const { return m_mainPanel; }
    QWidget* BackupWizardArea() const { return m_backupWizard; }
    QWidget* RestoreWizardArea() const { return m_restoreWizard; }
    QWidget* ViewerPanel() const { return m_viewerPanel; }
    QWidget* UpdatePanel() const { return m_updatePanel; }
    // Grows the window (never below its own size) until area's layout fits: at a large system
    // font the wizards need more room than the main page.
    void FitPageArea(QWidget* area);
    // FitPageArea on the program's main window, where form is one.
    static void FitPageAreaOf(IMainForm* form, QWidget* area);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddItem(QMenu* menu, const char* name, TMenuItem item);
    QWidget* AddPageArea(const char* name);
    // Sizes the start cards and the menu buttons to their texts (translated by now), growing
    // the window beyond width x height where they need it.
    void FitMainPage(int width, int height);
    // The window at this size, with the header and every page area following it.
    void ResizeWindow(int width, int height);
    void Clip();
    // The one local file of a drag that the window takes, or empty.
    QString DroppedFile(const QMimeData* data) const;

    std::function<void(TMainButton)> m_buttonClick;
    std::function<void(TMenuItem)> m_menuClick;
    std::function<bool(const QString&)> m_dropAccepts;
    std::function<void(const QString&)> m_dropOpen;

    QWidget* m_header = nullptr;
    QLabel* m_titleLb = nullptr;
    QToolButton* m_minBt = nullptr;
    QToolButton* m_closeBt = nullptr;
    QPushButton* m_programMenuBt = nullptr;
    QPushButton* m_helpMenuBt = nullptr;
    QPushButton* m_extrasMenuBt = nullptr;
    QMenu* m_programMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_extrasMenu = nullptr;
    QList<QPair<TMenuItem, QAction*>> m_actions;

    QWidget* m_mainPanel = nullptr;
    QLabel* m_headlineLb = nullptr;
    QLabel* m_versionLb = nullptr;
    TKVBStartButton* m_startButtons[4] = {nullptr, nullptr, nullptr, nullptr};
    QWidget* m_backupWizard = nullptr;
    QWidget* m_restoreWizard = nullptr;
    QWidget* m_viewerPanel = nullptr;
    QWidget* m_updatePanel = nullptr;
};
