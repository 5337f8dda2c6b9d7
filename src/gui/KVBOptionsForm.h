#pragma once

#include "app/AppForms.h"

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;

// The options dialog. It shows and collects the fields of the options manager; the manager
// decides when it loads, saves and registers.
class TKVBOptionsForm : public QDialog, public IOptionsForm
{
    Q_OBJECT

public:
    explicit TKVBOptionsForm(QWidget* parent = nullptr);

    // IOptionsForm
    bool Execute() override;
    void HideUnusedTabs() override;
    void SetInitialTab(const QString& tabName) override { m_initialTab = tabName; }
    void OptionsToForm(TBackupOptionsManager& manager) override;
    void FormToOptions(TBackupOptionsManager& manager) override;
    void SetRegisterButton(TFileKind kind, bool enabled, const QString& caption) override;
    void ShowAddOnState(const TAddOnView& view) override;
    void SetPortablePaths(const QStringList& paths) override;
    void AddPortablePath(const QString& path) override;
    QStringList PortablePaths() const override;
    void SetPortablePathStates(const QList<bool>& valid) override;

    QString InitialTab() const { return m_initialTab; }
    // Makes the tab current that Execute would show first.
    void ActivateInitialTab();
    // The help anchor of the tab shown now.
    QString CurrentAnchor() const;
    QTabWidget* Tabs() const { return m_tabs; }
    void ApplyEnablingRules();
    // Puts each spin edit into the blank gap of its check box's sentence, and wraps check box
    // texts that are wider than their box; both depend on the font, so they run at showing.
    void FitTextsToFont();

protected:
    void showEvent(QShowEvent* event) override;
    void FitTabBar();
    // Gives every text the height it needs at the current font, moving what lies below it
    // down, and grows the dialog where the pages need it.
    void FitTabPages();

private:
    QWidget* AddTab(const char* name);
    QLabel* AddLabel(QWidget* tab, const char* name, const QRect& geometry, bool wrap = true);
    QCheckBox* AddCheck(QWidget* tab, const char* name, const QRect& geometry);
    QLineEdit* AddEdit(QWidget* tab, const char* name, const QRect& labelGeometry,
                       const QRect& editGeometry);
    QSpinBox* AddSpin(QWidget* tab, const char* name, const QRect& geometry, int low, int high);
    void UpdateCompressionLabels();
    void UpdateEncryptionLabels();
    void UpdatePortableButtons();

    TBackupOptionsManager* m_manager = nullptr;
    QString m_initialTab;

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_regBackupBt = nullptr;
    QPushButton* m_regParamBt = nullptr;
    QRadioButton* m_openInViewerRb = nullptr;
    QRadioButton* m_openInRestoreRb = nullptr;
    QLineEdit* m_tempDirEdit = nullptr;
    QLineEdit* m_defaultBackupDirEdit = nullptr;
    QLineEdit* m_defaultRestoreDirEdit = nullptr;
    QCheckBox* m_doCRCCheckCB = nullptr;
    QCheckBox* m_doEncryptionCB = nullptr;
    QSlider* m_encryptionTB = nullptr;
    QLabel* m_encryptionMethodLb = nullptr;
    QLabel* m_encryptionStrengthLb = nullptr;
    QCheckBox* m_doSilentBackupCB = nullptr;
    QCheckBox* m_doDeleteAgeCB = nullptr;
    QSpinBox* m_deleteAgeSE = nullptr;
    QCheckBox* m_doDeleteCountCB = nullptr;
    QSpinBox* m_deleteCountSE = nullptr;
    QCheckBox* m_doUpdateSearchCB = nullptr;
    QSpinBox* m_searchIntervalSE = nullptr;
    QCheckBox* m_useProxyCB = nullptr;
    QLineEdit* m_proxyNameEdit = nullptr;
    QLineEdit* m_proxyPortEdit = nullptr;
    QLineEdit* m_proxyUserEdit = nullptr;
    QLineEdit* m_proxyPasswordEdit = nullptr;
    QSlider* m_compressionTB = nullptr;
    QLabel* m_compressionCapLb = nullptr;
    QLabel* m_compressionHintLb = nullptr;
    QCheckBox* m_messageCBs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QPushButton* m_restoreMessagesBt = nullptr;
    QLabel* m_lbrInstalledLb = nullptr;
    QLabel* m_lbrVersionLb = nullptr;
    QLabel* m_lbrActiveLb = nullptr;
    QPushButton* m_lbrStartBt = nullptr;
    QCheckBox* m_lbrAutoRunCB = nullptr;
    QCheckBox* m_redizIdivazCB = nullptr;
    QTreeWidget* m_portableList = nullptr;
    QPushButton* m_portableAddBt = nullptr;
    QPushButton* m_portableDeleteBt = nullptr;
    QPushButton* m_portableTestBt = nullptr;
    QToolButton* m_helpBt = nullptr;
    QPushButton* m_okBt = nullptr;
    QPushButton* m_cancelBt = nullptr;
};
