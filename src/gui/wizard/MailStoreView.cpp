/*
 * Shows mail stores as trees of accounts and folders with check boxes, for backup, restore or mere
 * viewing. The outer view keeps pointers to up to five groups and builds one folder view for each
 * store in them. In a folder view a click goes into the store's choice first; Refresh then sets
 * boxes and counters from that choice, and Changed tells the listeners. The mode decides what can
 * be ticked and whether the restore controls appear. Whoever passes in a group must keep it alive
 * until it is replaced or Clear is called.
 */
#include "gui/wizard/MailStoreView.h"

#include "app/TranslationTable.h"
#include "common/FileFunctions.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An item carries its kind and the address of its account or folder. The kind has to be read
// first, as it tells which type the address may be cast to. An item without a kind reads as 0, the
// same as nkRoot.
constexpr int kKindRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;
enum TNodeKind { nkRoot = 0, nkAccount = 1, nkFolder = 2 };

Qt::CheckState StateOf(int checked, int total)
{
    // Nothing checked gives Unchecked even when the total is 0. Of three, two checked give
    // PartiallyChecked and three give Checked.
    if (checked <= 0)
        return Qt::Unchecked;
    return checked < total ? Qt::PartiallyChecked : Qt::Checked;
}

QStringList DefaultTexts()
{
    QStringList texts;
    // The texts are looked up by position with the mst constants, so the order of the ids has to
    // match those constants.
    for (uint16_t id : KVBMailStoreViewTextIds())
        texts << GetString(id);
    return texts;
}

} // namespace

TTBMailStoreFolderView::TTBMailStoreFolderView(TMailStoreChoice& choice, TTBMSWViewType mode,
                                               const QStringList& texts, QWidget* parent)
    : QWidget(parent), m_choice(choice), m_mode(mode), m_texts(texts)
{
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    m_headerCB = new QCheckBox(this);
    m_headerCB->setObjectName(QStringLiteral("storeCB"));
    m_headerCB->setVisible(mode != vtViewer);
    m_rollBt = new QToolButton(this);
    m_rollBt->setObjectName(QStringLiteral("rollBt"));
    m_rollBt->setAutoRaise(true);
    m_rollBt->setCursor(Qt::PointingHandCursor);
    m_nameLb = new QLabel(choice.Store()->StoreName, this);
    m_counterLb = new QLabel(this);
    QFont bold = m_counterLb->font();
    bold.setBold(true);
    m_counterLb->setFont(bold);
    header->addWidget(m_headerCB);
    header->addWidget(m_rollBt);
    header->addWidget(m_nameLb, 1);
    header->addWidget(m_counterLb);
    column->addLayout(header);

    m_restorePanel = new QWidget(this);
    auto* restoreRow = new QHBoxLayout(m_restorePanel);
    restoreRow->setContentsMargins(0, 0, 0, 0);
    m_modeCB = new QComboBox(m_restorePanel);
    m_modeCB->setObjectName(QStringLiteral("restoreModeCB"));
    m_targetCB = new QComboBox(m_restorePanel);
    m_targetCB->setObjectName(QStringLiteral("targetStoreCB"));
    m_newFolderEdit = new QLineEdit(m_restorePanel);
    m_newFolderEdit->setObjectName(QStringLiteral("newStoreFolderEdit"));
    m_newFolderBt = new QToolButton(m_restorePanel);
    m_newFolderBt->setObjectName(QStringLiteral("newStoreFolderBt"));
    m_newFolderBt->setIcon(QIcon(QStringLiteral(":/images/FolderIcon.png")));
    m_newFolderBt->setToolTip(m_texts.value(mstChooseNewStoreFolder));
    m_hintLb = new QLabel(m_restorePanel);
    m_hintLb->setWordWrap(true);
    restoreRow->addWidget(m_modeCB);
    restoreRow->addWidget(m_targetCB, 1);
    restoreRow->addWidget(m_newFolderEdit, 1);
    restoreRow->addWidget(m_newFolderBt);
    restoreRow->addWidget(m_hintLb, 1);
    m_restorePanel->setVisible(mode == vtRestore);
    column->addWidget(m_restorePanel);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setHeaderHidden(true);
    // FitTreeHeight makes the tree as high as its rows, so it needs no scroll bar of its own. Its
    // sum of rows times one row height holds because the rows are uniform.
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setUniformRowHeights(true);
    column->addWidget(m_tree);

    // The tree, the lists and the folder text are filled before their signals are connected.
    // Otherwise filling them would run the handlers and write into the choice.
    BuildTree();
    if (mode == vtRestore) {
        m_modes = choice.RestoreTypes();
        // Indexed by the value of the restore type, so the order here has to follow the enum.
        const int textOf[] = {mstNoRestore, mstImportFolder, mstOverrideStore, mstNewStore};
        for (TTBMailStoreRestoreType type : m_modes)
            m_modeCB->addItem(m_texts.value(textOf[type]));
        // The rows match m_modes one to one, which lets ModeChosen turn a row back into a type. A
        // type that isn't in the list gives -1, and no row is selected.
        m_modeCB->setCurrentIndex(int(m_modes.indexOf(choice.RestoreType())));
        // SelectTargetStore is given the row number, so the rows keep the order of
        // CandidateStores.
        for (const TTBMailStore* target : choice.CandidateStores())
            m_targetCB->addItem(target->StoreName);
        // The store's own folder is the first suggestion, but only if none is set and the folder
        // exists on this computer.
        if (choice.NewStoreFolder().isEmpty() && QDir(choice.Store()->Directory).exists())
            choice.SetNewStoreFolder(choice.Store()->Directory);
        m_newFolderEdit->setText(choice.NewStoreFolder());
        connect(m_modeCB, &QComboBox::currentIndexChanged, this,
                [this](int index) { ModeChosen(index); });
        connect(m_targetCB, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_choice.SelectTargetStore(index);
            emit Changed();
        });
        // Every change of the text comes through here, typed or set by ModeChosen or
        // BrowseNewStoreFolder, so those two need not write to the choice themselves.
        connect(m_newFolderEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_choice.SetNewStoreFolder(text);
            emit Changed();
        });
        connect(m_newFolderBt, &QToolButton::clicked, this, [this] { BrowseNewStoreFolder(); });
    }
    connect(m_tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { ItemChanged(item); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this] { FitTreeHeight(); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this] { FitTreeHeight(); });
    connect(m_headerCB, &QCheckBox::clicked, this, [this] { HeaderClicked(); });
    connect(m_rollBt, &QToolButton::clicked, this, [this] { SetExpanded(!IsExpanded()); });
    // The store starts rolled up; Refresh then sets the first boxes, counters and restore
    // controls.
    SetExpanded(false);
    Refresh();
}

bool TTBMailStoreFolderView::Checkable(const TTBMailFolder* folder) const
{
    // A backup can take any folder, a restore only those that have a mailbox, and the viewer
    // offers none. Refresh, Counts and the click on the folders' root keep to the same rule.
    return m_mode == vtBackup || (m_mode == vtRestore && !folder->NoMailbox);
}

QString TTBMailStoreFolderView::FolderText(const TTBMailFolder* folder) const
{
    // Kinds 1 to 5 take their translated names from five texts in a row: kind 3 reads the text at
    // mstInbox + 2. Other folders show their own name.
    QString text = folder->SpecialKind >= 1 && folder->SpecialKind <= 5
                       ? m_texts.value(mstInbox + folder->SpecialKind - 1)
                       : folder->Name;
    if (folder->NoMailbox && m_mode != vtBackup)
        text += QStringLiteral(" (") + m_texts.value(mstEmpty) + QLatin1Char(')');
    return text;
}

void TTBMailStoreFolderView::BuildTree()
{
    const TTBMailStore* store = m_choice.Store();
    const Qt::ItemFlags checkable = m_mode == vtViewer ? Qt::ItemFlags() : Qt::ItemIsUserCheckable;
    QFont bold = m_tree->font();
    bold.setBold(true);
    auto makeRoot = [&](int text) {
        auto* root = new QTreeWidgetItem(m_tree, {m_texts.value(text)});
        root->setFont(0, bold);
        root->setData(0, kKindRole, nkRoot);
        root->setFlags(Qt::ItemIsEnabled | checkable);
        return root;
    };
    // Without accounts m_accountsRoot is not set, and the code that uses it tests for that.
    if (!store->Accounts.IsEmpty()) {
        m_accountsRoot = makeRoot(mstAccounts);
        for (const auto& account : store->Accounts) {
            auto* node = new QTreeWidgetItem(m_accountsRoot, {account->DisplayName});
            node->setData(0, kKindRole, nkAccount);
            node->setData(0, kObjectRole, QVariant::fromValue(quintptr(account.get())));
            node->setFlags(Qt::ItemIsEnabled | checkable);
            // Refresh finds the item of an account or folder through this map.
            m_nodes.insert(account.get(), node);
        }
        m_accountsRoot->setExpanded(true);
    }
    m_foldersRoot = makeRoot(mstFolders);
    AddFolders(m_foldersRoot, store->Folders);
    // A store with neither accounts nor folders gets a line that says so. The line has no kind and
    // no address, and no check state is set on it.
    if (m_foldersRoot->childCount() == 0 && !m_accountsRoot)
        m_foldersRoot->addChild(new QTreeWidgetItem({m_texts.value(mstNoData)}));
    m_foldersRoot->setExpanded(true);
}

void TTBMailStoreFolderView::AddFolders(QTreeWidgetItem* parent, const TTBMailFolderList& folders)
{
    for (const auto& owned : folders) {
        const TTBMailFolder* folder = owned.get();
        auto* node = new QTreeWidgetItem(parent, {FolderText(folder)});
        node->setData(0, kKindRole, nkFolder);
        node->setData(0, kObjectRole, QVariant::fromValue(quintptr(folder)));
        // The flags replace the default ones, so items cannot be selected, and the box can be
        // ticked only where Checkable allows it.
        node->setFlags(Qt::ItemIsEnabled | (Checkable(folder) && m_mode != vtViewer
                                                ? Qt::ItemIsUserCheckable
                                                : Qt::ItemFlags()));
        // Folders without a mailbox are greyed in every mode, in a backup too, where they can
        // still be ticked.
        if (folder->NoMailbox)
            node->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        m_nodes.insert(folder, node);
        // Subfolders go under the item just made, to any depth.
        AddFolders(node, folder->SubFolders);
        node->setExpanded(true);
    }
}

void TTBMailStoreFolderView::Refresh()
{
    if (m_mode == vtViewer) {
        m_counterLb->clear();
        return;
    }
    // setCheckState makes the tree emit itemChanged. While the flag is set ItemChanged returns at
    // once, so drawing the boxes is not taken for clicks.
    m_updating = true;
    // Each account, and each checkable folder below, must have got its item in BuildTree: for an
    // unknown one the map gives a null pointer.
    for (const auto& account : m_choice.Store()->Accounts)
        m_nodes.value(account.get())
            ->setCheckState(0, m_choice.IsAccountChecked(account.get()) ? Qt::Checked
                                                                        : Qt::Unchecked);
    // Folders that can't be ticked get no check state and so show no box.
    for (const TTBMailFolder* folder : m_choice.FoldersInTreeOrder())
        if (Checkable(folder))
            m_nodes.value(folder)->setCheckState(0, m_choice.IsFolderChecked(folder) ? Qt::Checked
                                                                                    : Qt::Unchecked);
    const TCounts c = Counts();
    if (m_accountsRoot)
        m_accountsRoot->setCheckState(0, StateOf(c.AccountsChecked, c.Accounts));
    m_foldersRoot->setCheckState(0, StateOf(c.FoldersChecked, c.Folders));
    // Setting the state doesn't emit clicked, so HeaderClicked doesn't run from here.
    m_headerCB->setCheckState(HeaderState());
    // Reads, for example, "Accounts: 1/2   Folders: 3/7".
    m_counterLb->setText(QStringLiteral("%1: %2/%3   %4: %5/%6")
                             .arg(m_texts.value(mstAccounts))
                             .arg(c.AccountsChecked)
                             .arg(c.Accounts)
                             .arg(m_texts.value(mstFolders))
                             .arg(c.FoldersChecked)
                             .arg(c.Folders));
    m_updating = false;
    UpdateTargetControls();
}

void TTBMailStoreFolderView::ItemChanged(QTreeWidgetItem* item)
{
    if (m_updating)
        return;
    // A click on a partly checked root makes it Checked, so the whole branch is ticked first and
    // cleared by the next click.
    const bool checked = item->checkState(0) == Qt::Checked;
    if (item == m_accountsRoot) {
        for (const auto& account : m_choice.Store()->Accounts)
            m_choice.CheckAccount(account.get(), checked);
    } else if (item == m_foldersRoot) {
        // The root takes every folder along, at every depth.
        for (const TTBMailFolder* folder : m_choice.FoldersInTreeOrder())
            if (Checkable(folder))
                m_choice.CheckFolder(folder, checked);
    } else if (item->data(0, kKindRole).toInt() == nkAccount) {
        m_choice.CheckAccount(
            reinterpret_cast<const TTBAccount*>(item->data(0, kObjectRole).value<quintptr>()),
            checked);
    } else if (item->data(0, kKindRole).toInt() == nkFolder) {
        // Each folder by itself: its subfolders keep their state.
        m_choice.CheckFolder(
            reinterpret_cast<const TTBMailFolder*>(item->data(0, kObjectRole).value<quintptr>()),
            checked);
    }
    // One tick also changes the root's box, the header's box and the counter, so the whole view is
    // drawn again before the listeners hear of it.
    Refresh();
    emit Changed();
}

void TTBMailStoreFolderView::HeaderClicked()
{
    // The box has moved on by the click already: decide by the choice. A partly checked store
    // becomes checked; only a checked one is cleared.
    m_choice.CheckAll(HeaderState() != Qt::Checked);
    Refresh();
    emit Changed();
}

TTBMailStoreFolderView::TCounts TTBMailStoreFolderView::Counts() const
{
    TCounts c;
    for (const auto& account : m_choice.Store()->Accounts) {
        ++c.Accounts;
        // The bool adds 1 or 0.
        c.AccountsChecked += m_choice.IsAccountChecked(account.get());
    }
    for (const TTBMailFolder* folder : m_choice.FoldersInTreeOrder()) {
        // Folders that can't be ticked stay out of the total, or a store could never count as
        // fully checked. Of ten folders with two lacking a mailbox, a restore counts eight and a
        // backup ten.
        if (!Checkable(folder))
            continue;
        ++c.Folders;
        c.FoldersChecked += m_choice.IsFolderChecked(folder);
    }
    return c;
}

Qt::CheckState TTBMailStoreFolderView::HeaderState() const
{
    const TCounts c = Counts();
    // A store with nothing to tick ends here too and counts as unchecked.
    if (c.AccountsChecked + c.FoldersChecked == 0)
        return Qt::Unchecked;
    // Both kinds have to be complete: 2 of 2 accounts with 3 of 5 folders is still partly checked.
    return c.AccountsChecked < c.Accounts || c.FoldersChecked < c.Folders ? Qt::PartiallyChecked
                                                                          : Qt::Checked;
}

void TTBMailStoreFolderView::ModeChosen(int index)
{
    // The combo box reports -1 when no row is selected.
    if (index < 0 || index >= m_modes.size())
        return;
    // The choice takes the new type first, because the check below and Refresh read it from there.
    m_choice.SetRestoreType(m_modes[index]);
    // A new store needs an empty folder: where the store's own folder is taken (the usual
    // case on the computer it was backed up on), a free one is offered instead.
    if (m_choice.RestoreType() == msrtCreateNewStoreFolder && m_propose) {
        const QString folder = m_choice.NewStoreFolder();
        // A folder that doesn't exist yet or is empty stays as the user left it. The proposal goes
        // through the edit, whose textChanged handler stores it in the choice.
        if (folder.isEmpty() || (QFileInfo(folder).exists() && !FolderIsEmpty(folder)))
            m_newFolderEdit->setText(m_propose(m_choice));
    }
    Refresh();
    emit Changed();
}

void TTBMailStoreFolderView::BrowseNewStoreFolder()
{
    // The chooser opens where the proposed folder would be made, which need not exist yet.
    const QString typed = m_newFolderEdit->text();
    const QString start = typed.isEmpty() ? QString() : NearestExistingPath(typed);
    const QString folder = BrowseForFolder(m_texts.value(mstChooseNewStoreFolder), start);
    // An empty answer leaves the edit as it is.
    if (!folder.isEmpty())
        m_newFolderEdit->setText(IncludeTrailingBackslash(folder));
}

void TTBMailStoreFolderView::UpdateTargetControls()
{
    if (m_mode != vtRestore)
        return;
    const TTBMailStoreRestoreType type = m_choice.RestoreType();
    // These two types write into a store that exists and need a target; a new store needs a folder
    // instead.
    const bool toStore = type == msrtLoadToImportFolder || type == msrtOverrideExistingStore;
    const bool haveTargets = m_targetCB->count() > 0;
    const bool newStore = type == msrtCreateNewStoreFolder;
    m_targetCB->setVisible(toStore && haveTargets);
    m_newFolderEdit->setVisible(newStore && m_choice.OneAccountSelected());
    // The button goes with the edit. Visibility is asked relative to this view, because
    // isVisible() would say no as long as the page isn't on screen.
    m_newFolderBt->setVisible(m_newFolderEdit->isVisibleTo(this));
    QString hint;
    // The hint takes the place of the control that can't be used: there is no store to choose
    // from, or the accounts ticked don't allow a new store.
    if (toStore && !haveTargets)
        hint = m_texts.value(mstNoTargetStore);
    else if (newStore && !m_choice.OneAccountSelected())
        hint = m_texts.value(mstNeedAccount);
    m_hintLb->setText(hint);
    m_hintLb->setVisible(!hint.isEmpty());
}

bool TTBMailStoreFolderView::IsExpanded() const
{
    // Asks whether the tree was hidden on purpose. isVisible() would also be false while the whole
    // view is off screen, and the roll button would then open a store that is open already.
    return !m_tree->isHidden();
}

void TTBMailStoreFolderView::SetExpanded(bool expanded)
{
    m_tree->setVisible(expanded);
    m_rollBt->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (expanded) {
        // Expanding or collapsing an item calls this as well, as the number of rows changes with
        // it.
        FitTreeHeight();
        m_tree->setFocus();
    }
}

void TTBMailStoreFolderView::FitTreeHeight()
{
    // The tree shows all its rows; the view around it scrolls.
    int rows = 0;
    // itemBelow steps through the rows as displayed, so the children of a collapsed item are not
    // counted.
    for (QTreeWidgetItem* item = m_tree->topLevelItem(0); item; item = m_tree->itemBelow(item))
        ++rows;
    const int hinted = m_tree->sizeHintForRow(0);
    // The hint is -1 when the tree has no row to measure; the height of the font then stands in
    // for it.
    const int row = hinted > 0 ? hinted : fontMetrics().height() + 4;
    // Ten rows of 20 with a frame of 1 make 200 + 2 + 2 = 204.
    m_tree->setFixedHeight(rows * row + 2 * m_tree->frameWidth() + 2);
}

// ---------------------------------------------------------------------------------------------

TTBMailStoreView::TTBMailStoreView(TTBMSWViewType mode, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_texts(DefaultTexts())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The content follows the width of the scroll area, so a horizontal scroll bar isn't needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The stretch stays the last entry of the column and pushes the stores to the top. Rebuild
    // inserts in front of it.
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
}

void TTBMailStoreView::SetTexts(const QStringList& texts)
{
    // A list that is too short is refused and the old texts stay, since the views look texts up by
    // position.
    if (texts.size() < mstTextCount)
        return;
    m_texts = texts;
    // The texts are handed to the folder views when they are made, so new texts need new views.
    // These start rolled up.
    Rebuild();
}

void TTBMailStoreView::Clear()
{
    // The pointers are dropped before the rebuild, which then removes the old widgets and adds
    // none. After this the groups may be destroyed.
    for (auto*& group : m_groups)
        group = nullptr;
    Rebuild();
}

void TTBMailStoreView::ShowGroup(int index, TMailStoreGroupChoice& group)
{
    if (index < 0 || index >= 5)
        return;
    // Only the address is kept. A second call with the same index replaces the group.
    m_groups[index] = &group;
    Rebuild();
}

void TTBMailStoreView::Rebuild()
{
    // The widgets are deleted on the spot and leave the layout by themselves. A handler of Changed
    // must therefore not lead here, or the view that sent the signal would be destroyed inside its
    // own slot.
    qDeleteAll(m_groupWidgets);
    m_groupWidgets.clear();
    // The views are in m_groupWidgets too and are gone by now, so this list is only emptied.
    m_views.clear();
    // Runs on across the groups, so the backgrounds keep alternating past a title.
    int position = 0;
    for (int i = 0; i < 5; ++i) {
        TMailStoreGroupChoice* group = m_groups[i];
        // A group that isn't set or has no stores gets no title either.
        if (!group || group->Count() == 0)
            continue;
        auto* title = new QLabel(m_texts.value(mstGroupTitle + i), m_content);
        title->setObjectName(QStringLiteral("groupTitle%1").arg(i));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setContentsMargins(6, 8, 6, 2);
        // The last entry is the stretch: with nothing else in the column the count is 1 and the
        // title goes in at 0.
        m_column->insertWidget(m_column->count() - 1, title);
        m_groupWidgets.append(title);
        for (int s = 0; s < group->Count(); ++s) {
            auto* view = new TTBMailStoreFolderView(group->Store(s), m_mode, m_texts, m_content);
            view->setObjectName(QStringLiteral("store%1_%2").arg(i).arg(s));
            // Has to be set on every new view, since a rebuild throws the old ones away.
            view->SetNewStoreProposal(m_propose);
            // Alternating backgrounds tell the stores apart.
            view->setBackgroundRole(position++ % 2 == 0 ? QPalette::Base : QPalette::AlternateBase);
            // Signal to signal: a change in any store comes out as this view's own Changed.
            connect(view, &TTBMailStoreFolderView::Changed, this, &TTBMailStoreView::Changed);
            m_column->insertWidget(m_column->count() - 1, view);
            m_groupWidgets.append(view);
            m_views.append(view);
        }
    }
}

void TTBMailStoreView::ScrollToTop()
{
    m_scroll->verticalScrollBar()->setValue(0);
}

void TTBMailStoreView::Refresh()
{
    // Brings boxes and counters in line after the choices were changed from outside. The widgets
    // stay, so open stores remain open.
    for (TTBMailStoreFolderView* view : m_views)
        view->Refresh();
}
