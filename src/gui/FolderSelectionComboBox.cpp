/*
 * Keeps a combo box in step with a TRecentFolderList and adds a browse button. The list holds the
 * current folder and the recent ones; the combo box only mirrors it and is refilled by Refresh
 * after each change made here. Picking an entry and browsing both end in SetDirectory, which may
 * emit OnChange, followed by OnSelect.
 */
#include "gui/FolderSelectionComboBox.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// Declared at global scope, since inside the unnamed namespace it would name a different function.
void InitKavorenGuiResources();

namespace {

// Hidden and system entries count as content too. A folder that cannot be listed yields no entries
// and so passes for empty.
bool FolderHasEntries(const QString& folder)
{
    return !QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot)
                .isEmpty();
}

} // namespace

TDMFolderSelectionComboBox::TDMFolderSelectionComboBox(QWidget* parent) : QWidget(parent)
{
    // Must run before the icon is loaded, or its resource path would not be found.
    InitKavorenGuiResources();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    m_row = new QHBoxLayout();
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(m_spacing);
    m_column->addLayout(m_row);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("combo"));
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("browseBt"));
    m_button->setIcon(QIcon(QStringLiteral(":/images/FolderIcon.png")));
    // Makes the button a square slightly taller than the combo box.
    const int side = m_combo->sizeHint().height() + 2;
    m_button->setFixedSize(side, side);
    m_row->addWidget(m_combo);
    m_row->addWidget(m_button);
    setFocusProxy(m_combo);
    connect(m_button, &QToolButton::clicked, this, &TDMFolderSelectionComboBox::Browse);
    // Qt sends activated only for a choice by the user, even if the entry is the current one. The
    // text is fetched before SetDirectory clears the items.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        SetDirectory(m_combo->itemText(index));
        emit OnSelect();
    });
}

void TDMFolderSelectionComboBox::SetButtonSpacing(int spacing)
{
    m_spacing = spacing;
    m_row->setSpacing(spacing);
}

void TDMFolderSelectionComboBox::SetSaveRecentCount(int count)
{
    m_list.SetSaveRecentCount(count);
    Refresh();
}

void TDMFolderSelectionComboBox::SetSaveRecentRegKey(const QString& key)
{
    m_list.SetSaveRecentRegKey(key);
    Refresh();
}

void TDMFolderSelectionComboBox::SetSaveRecentRegValue(const QString& value)
{
    m_list.SetSaveRecentRegValue(value);
    Refresh();
}

void TDMFolderSelectionComboBox::ReloadRecent()
{
    m_list.ReloadRecent();
    Refresh();
}

// OnChange is emitted only if the given text differs from the previous folder, and after the combo
// box already shows the new state.
void TDMFolderSelectionComboBox::SetDirectory(const QString& dir)
{
    const QString before = m_list.Directory();
    m_list.SetDirectory(dir);
    Refresh();
    if (before != dir)
        emit OnChange();
}

// Rebuilds all entries from the list and selects the current folder.
void TDMFolderSelectionComboBox::Refresh()
{
    m_refreshing = true;
    m_combo->clear();
    m_combo->addItems(m_list.Items());
    const int index = m_list.Items().indexOf(m_list.Directory());
    if (index >= 0)
        m_combo->setCurrentIndex(index);
    else
        m_combo->setCurrentIndex(-1);
    m_refreshing = false;
}

// In recent mode the current folder wins if it still exists; otherwise the default folder applies.
// An unknown default gives an empty string.
QString TDMFolderSelectionComboBox::BrowseStartFolder() const
{
    if (m_dirMode == dmShowRecent && !Directory().isEmpty() && QFileInfo(Directory()).isDir())
        return Directory();
    // The same folders the rest of the program means by these names.
    switch (m_defaultDir) {
    case ddDesktop:
        return DesktopFolder();
    case ddPersonal:
        return DocumentsFolder();
    case ddFavorites:
        return FavoritesFolder();
    case ddTemp:
        return TempFolder();
    case ddAppData:
        return AppDataFolder();
    case ddLocalAppData:
        return LocalAppDataFolder();
    default:
        return QString();
    }
}

// Cancelling changes nothing. A folder refused for having content shows a hint and also leaves the
// old one. Accepting the current folder again emits OnSelect without OnChange.
void TDMFolderSelectionComboBox::Browse()
{
    const QString folder = BrowseForFolder(m_dlgCaption, BrowseStartFolder());
    if (folder.isEmpty())
        return;
    if ((m_options & fsoNoEmptyFolderSelection) && FolderHasEntries(folder)) {
        ShowHintMsgFmt(sidFolderNotEmpty, {folder});
        return;
    }
    SetDirectory(folder);
    emit OnSelect();
}

TDMLabeledFolderSelectionComboBox::TDMLabeledFolderSelectionComboBox(QWidget* parent)
    : TDMFolderSelectionComboBox(parent)
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    // A shortcut letter in the caption moves the focus to the combo box.
    m_label->setBuddy(ComboBox());
    // Position 0 of the column puts the label above the row that the base class has added.
    m_column->insertWidget(0, m_label);
}

QString TDMLabeledFolderSelectionComboBox::LabelCaption() const
{
    return m_label->text();
}

void TDMLabeledFolderSelectionComboBox::SetLabelCaption(const QString& caption)
{
    m_label->setText(caption);
}
