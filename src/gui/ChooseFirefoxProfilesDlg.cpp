/*
 * Runs a modal dialog with one drop-down list per backed-up profile. Each call of ChooseProfiles
 * starts from a new choice object, made from the names and the incoming map, and rebuilds the rows
 * from it. A change in a list goes to that object first, and the lists are then set from its
 * answer, so they hold no state of their own.
 */
#include "gui/ChooseFirefoxProfilesDlg.h"

#include "common/StringIds.h"
#include "common/Strings.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kRowHeight = 30;
constexpr int kBaseHeight = 130;
constexpr int kWidth = 380;

} // namespace

TChooseFirefoxProfilesDlg::TChooseFirefoxProfilesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(GetString(sidFirefoxProfile));
    m_info = new QLabel(GetString(sidChooseFirefoxProfile), this);
    m_info->setWordWrap(true);
    m_info->setGeometry(20, 8, kWidth - 40, 36);
    m_backupCaption = new QLabel(GetString(sidBackedUpProfile), this);
    m_backupCaption->setGeometry(20, 48, 150, 16);
    m_systemCaption = new QLabel(GetString(sidExistingProfile), this);
    m_systemCaption->setGeometry(175, 48, 175, 16);
    m_ok = new QPushButton(GetString(sidOK), this);
    m_cancel = new QPushButton(GetString(sidCancel), this);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TChooseFirefoxProfilesDlg::~TChooseFirefoxProfilesDlg() = default;

// Deletes the rows of an earlier call, so the dialog can be used again; pointers taken from
// RowLists before are invalid afterwards.
void TChooseFirefoxProfilesDlg::BuildRows()
{
    qDeleteAll(m_labels);
    qDeleteAll(m_lists);
    m_labels.clear();
    m_lists.clear();
    const QStringList items = m_choice->Items(GetString(sidNoRestoration));
    for (int row = 0; row < m_choice->RowCount(); ++row) {
        const int count = row + 1;
        auto* label = new QLabel(m_choice->BackupName(row), this);
        label->setGeometry(20, count * kRowHeight + 64, 125, 20);
        auto* list = new QComboBox(this);
        list->addItems(items);
        list->setGeometry(175, count * kRowHeight + 60, 175, 24);
        // Connected after addItems, because filling an empty box selects its first item and would
        // otherwise count as a choice.
        connect(list, &QComboBox::currentIndexChanged, this, [this, row](int item) {
            if (m_updating)
                return;
            m_choice->Select(row, item);
            ShowChoice();
        });
        m_labels.append(label);
        m_lists.append(list);
    }
    // Two rows give 130 + 60 = 190: the last list ends at 144 and the buttons start at 150.
    const int height = kBaseHeight + m_choice->RowCount() * kRowHeight;
    m_ok->setGeometry(kWidth - 190, height - 40, 80, 26);
    m_cancel->setGeometry(kWidth - 100, height - 40, 80, 26);
    setFixedSize(kWidth, height);
    ShowChoice();
}

// Sets each list again, so effects of a choice on other rows show as well. m_updating keeps these
// changes from being passed to Select.
void TChooseFirefoxProfilesDlg::ShowChoice()
{
    m_updating = true;
    for (int row = 0; row < m_lists.size(); ++row)
        m_lists[row]->setCurrentIndex(m_choice->Selected(row));
    m_updating = false;
}

bool TChooseFirefoxProfilesDlg::ChooseProfiles(const QStringList& backupNames,
                                               const QStringList& systemNames, TSmallIntArray& map)
{
    m_choice = std::make_unique<TFirefoxProfileChoice>(backupNames, systemNames, map);
    BuildRows();
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    emit RowsReady();
    if (exec() != QDialog::Accepted)
        return false;
    map = m_choice->Map();
    // Set on OK only; after Cancel it keeps its previous value.
    AnyChosen = m_choice->AnyChosen();
    return true;
}
