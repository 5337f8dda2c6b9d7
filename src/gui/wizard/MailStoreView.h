#pragma once

#include "engine/MailStoreSelection.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

enum TTBMSWViewType { vtBackup = 0, vtRestore = 1, vtViewer = 2 };

// The texts of the view, in this order: the five group titles (local, POP3, IMAP, news, RSS);
// the four restore modes (none, import folder, override, new store); the hints "needs an
// account" and "no existing store"; accounts, folders, no data; inbox, outbox, sent, drafts,
// trash; the suffix of container-only folders; the title of the new store's folder chooser.
enum TTBMailStoreViewText {
    mstGroupTitle = 0,
    mstNoRestore = 5,
    mstImportFolder = 6,
    mstOverrideStore = 7,
    mstNewStore = 8,
    mstNeedAccount = 9,
    mstNoTargetStore = 10,
    mstAccounts = 11,
    mstFolders = 12,
    mstNoData = 13,
    mstInbox = 14,
    mstEmpty = 19,
    mstChooseNewStoreFolder = 20,
    mstTextCount = 21,
};

// One mail store: a header with a tri-state box, a roll-out arrow, the store's name and what is
// chosen of it; in a restore the mode and target controls; below them the accounts and the
// folder tree with check boxes. What is chosen lives in the store's choice (the engine's), which
// the backup and restore jobs read; the widgets only show and change it.
class TTBMailStoreFolderView : public QWidget
{
    Q_OBJECT

public:
    // A folder for a new store where the store's own one cannot take it.
    using TNewStoreProposal = std::function<QString(const TMailStoreChoice&)>;

    TTBMailStoreFolderView(TMailStoreChoice& choice, TTBMSWViewType mode,
                           const QStringList& texts, QWidget* parent = nullptr);

    TMailStoreChoice& Choice() const { return m_choice; }
    QCheckBox* HeaderCheckBox() const { return m_headerCB; }
    QLabel* CounterLabel() const { return m_counterLb; }
    QTreeWidget* Tree() const { return m_tree; }
    QComboBox* RestoreModeBox() const { return m_modeCB; }
    QComboBox* TargetStoreBox() const { return m_targetCB; }
    QLineEdit* NewStoreFolderEdit() const { return m_newFolderEdit; }
    QToolButton* NewStoreFolderButton() const { return m_newFolderBt; }
    QLabel* HintLabel() const { return m_hintLb; }
    QTreeWidgetItem* AccountsRoot() const { return m_accountsRoot; }
    QTreeWidgetItem* FoldersRoot() const { return m_foldersRoot; }
    // The node of a folder or an account.
    QTreeWidgetItem* NodeOf(const void* folderOrAccount) const { return m_nodes.value(folderOrAccount); }

    bool IsExpanded() const;
    void SetExpanded(bool expanded);
    // Shows the choice again after it changed outside (a saved selection applied).
    void Refresh();
    void SetNewStoreProposal(TNewStoreProposal propose) { m_propose = std::move(propose); }

signals:
    void Changed();

private:
    struct TCounts
    {
        int Accounts = 0;
        int AccountsChecked = 0;
        int Folders = 0; // checkable ones
        int FoldersChecked = 0;
    };
    TCounts Counts() const;
    // Unchecked with nothing chosen, checked with everything, partly checked between.
    Qt::CheckState HeaderState() const;
    void BuildTree();
    void AddFolders(QTreeWidgetItem* parent, const TTBMailFolderList& folders);
    void ItemChanged(QTreeWidgetItem* item);
    void HeaderClicked();
    void ModeChosen(int index);
    void UpdateTargetControls();
    void BrowseNewStoreFolder();
    void FitTreeHeight();
    bool Checkable(const TTBMailFolder* folder) const;
    QString FolderText(const TTBMailFolder* folder) const;

    TMailStoreChoice& m_choice;
    TTBMSWViewType m_mode;
    QStringList m_texts;
    QCheckBox* m_headerCB = nullptr;
    QToolButton* m_rollBt = nullptr;
    QLabel* m_nameLb = nullptr;
    QLabel* m_counterLb = nullptr;
    QWidget* m_restorePanel = nullptr;
    QComboBox* m_modeCB = nullptr;
    QComboBox* m_targetCB = nullptr;
    QLineEdit* m_newFolderEdit = nullptr;
    QToolButton* m_newFolderBt = nullptr;
    QLabel* m_hintLb = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_accountsRoot = nullptr;
    QTreeWidgetItem* m_foldersRoot = nullptr;
    QHash<const void*, QTreeWidgetItem*> m_nodes;
    QList<TTBMailStoreRestoreType> m_modes;
    TNewStoreProposal m_propose;
    bool m_updating = false;
};

// The stores of one profile (or backup) in five groups, one per mail folder category.
class TTBMailStoreView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList Texts READ Texts WRITE SetTexts)

public:
    explicit TTBMailStoreView(TTBMSWViewType mode = vtBackup, QWidget* parent = nullptr);

    QStringList Texts() const { return m_texts; }
    void SetTexts(const QStringList& texts);
    TTBMSWViewType DisplayMode() const { return m_mode; }

    void Clear();
    // Shows the stores of group (one mail folder category, 0 to 4); the view does not own it.
    void ShowGroup(int index, TMailStoreGroupChoice& group);
    void ScrollToTop();
    // Shows every choice again after they changed outside.
    void Refresh();
    const QList<TTBMailStoreFolderView*>& StoreViews() const { return m_views; }
    // Given to every store shown from now on.
    void SetNewStoreProposal(TTBMailStoreFolderView::TNewStoreProposal propose)
    {
        m_propose = std::move(propose);
    }

signals:
    void Changed();

private:
    void Rebuild();

    TTBMSWViewType m_mode;
    QStringList m_texts;
    class QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    TMailStoreGroupChoice* m_groups[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QList<QWidget*> m_groupWidgets;
    QList<TTBMailStoreFolderView*> m_views;
    TTBMailStoreFolderView::TNewStoreProposal m_propose;
};
