/*
 * Builds the options dialog in code at fixed pixel positions and carries values between its
 * widgets and the options manager. The constructor creates every page and wires the buttons;
 * OptionsToForm then fills the fields and remembers the manager, Execute runs the dialog modally,
 * and FormToOptions reads the fields back. Clicks that need program logic are forwarded to that
 * remembered manager, so they do nothing before OptionsToForm has run. Each showing refits the
 * layout to the current font: tab bar width first, then check box texts, then row heights. Pages
 * are recognised by object name throughout, not by index or title.
 */
#include "gui/KVBOptionsForm.h"

#include "app/OptionsManager.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TextFunctions.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

// Declared outside the unnamed namespace below; inside it the name would mean a different
// function, local to this file.
void InitKavorenGuiResources();

namespace {

// Width of the tab widget as built. The dialog is 24 wider, a margin of 12 on each side, and
// FitTabBar works out from this value which widgets span a page.
constexpr int kTabWidth = 536;

// Blanks around a typed folder are dropped first, so the backslash follows the last real character
// of the path.
QString WithSlash(const QString& path)
{
    return IncludeTrailingBackslash(path.trimmed());
}

// Pairs a page's object name with its help anchor. The names must match those passed to AddTab
// exactly; a page without an entry, such as redizIdivazTab, gets an empty anchor.
const std::pair<const char*, const char*> kAnchors[] = {
    {"FilesTab", "Files"},       {"FoldersTab", "Folders"},         {"SecurityTab", "Security"},
    {"AutoBackupTab", "AutoBackup"}, {"UpdatesTab", "Updates"},     {"CompressionTab", "Compression"},
    {"MessagesTab", "Messages"}, {"LBRTab", "LBR"},                 {"TBPortableTab", "ThunderbirdPortable"},
};

// Where the text of a check box starts, in its parent's coordinates.
int TextLeft(QCheckBox* box)
{
    // The style decides how wide the indicator and its spacing are, so it is asked for the
    // contents rectangle. That rectangle is relative to the box, hence the added x at the end.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return box->x() + contents.left();
}

// Finds the first run of blanks in the box's text, measures the text before it and lays the spin
// edit over the run. Box and spin edit must share a parent, since both positions are in its
// coordinates. A text without a gap leaves the spin edit where it was.
void PlaceInGap(QCheckBox* box, QSpinBox* spin)
{
    const QString text = box->text();
    // Three blanks or more count as a gap, so single or double blanks between words are not
    // mistaken for one.
    const QRegularExpression gap(QStringLiteral(" {3,}"));
    const QRegularExpressionMatch match = gap.match(text);
    if (!match.hasMatch())
        return;
    const QFontMetrics fm(box->font());
    const int start = TextLeft(box) + fm.horizontalAdvance(text.left(match.capturedStart()));
    const int width = fm.horizontalAdvance(match.captured());
    // One blank is left free on each side, but the edit is never narrower than 48. With blanks 4
    // pixels wide, a run of 20 measures 80 and gives an edit of 72; a run of 10 measures 40, which
    // would give 32, so 48 is used.
    spin->setGeometry(start + fm.horizontalAdvance(QLatin1Char(' ')), box->y(),
                      qMax(48, width - 2 * fm.horizontalAdvance(QLatin1Char(' '))),
                      box->height());
    // The check box spans the whole row, so the spin edit has to lie above it to be seen and to
    // receive clicks.
    spin->raise();
}

// Breaks the text greedily at blanks, because a check box does not wrap by itself. If ten equally
// wide characters fit, "one two three" becomes "one two" and "three". A text that already fits is
// left untouched.
void WrapToWidth(QCheckBox* box)
{
    // Turns line breaks from an earlier showing back into blanks, so the text is wrapped afresh
    // and not on top of old breaks.
    const QString text = box->text().simplified();
    const QFontMetrics fm(box->font());
    // Only the part right of the indicator can hold text; 4 pixels stay in reserve.
    const int available = box->width() - (TextLeft(box) - box->x()) - 4;
    if (available <= 0 || fm.horizontalAdvance(text) <= available)
        return;
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The test for an empty line lets a single word that is too wide stand on a line of its
        // own instead of pushing out an empty line before it.
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > available) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here.
    lines << line;
    // The height follows when the page's rows are fitted to the font.
    box->setText(lines.join(QLatin1Char('\n')));
}

// The height w needs at the current font: a wrapped label as many lines as its text takes at its
// width, text boxes and buttons their size hint; lists, sliders and the like keep their own.
int NeededHeight(QWidget* w)
{
    // The wrapped height depends on the label's present width, so any widening of the page has to
    // come before this is asked.
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->wordWrap() ? label->heightForWidth(label->width())
                                 : label->sizeHint().height();
    // QAbstractButton also covers check boxes and radio buttons, so the line breaks put in by
    // WrapToWidth count towards the height.
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w))
        return w->sizeHint().height();
    return w->height();
}

// Grows the widgets of page that need more height than they were placed with (a larger font)
// and moves everything below them down by as much; widgets that start at the same height are a
// row. Returns where the lowest widget now ends.
int ReflowRows(QWidget* page)
{
    // Direct children only: the inner widgets of a list or spin edit have positions relative to
    // their own parent and must not be moved as page rows.
    QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    // shift is what the finished rows above have added; rowGrowth is the largest growth in the
    // current row and joins shift only when the next row starts. If a label at 70 needs 30 instead
    // of 22, its neighbour at 70 stays level with it and the row at 94 moves to 102.
    int shift = 0;
    int rowTop = -1;
    int rowGrowth = 0;
    int bottom = 0;
    for (QWidget* child : children) {
        // Each child is moved only after its y has been read here, so rows are told apart by their
        // positions before the move.
        if (child->y() != rowTop) {
            shift += rowGrowth;
            rowGrowth = 0;
            rowTop = child->y();
        }
        // Growth is never negative: a widget with height to spare keeps it, and nothing below
        // moves up.
        const int growth = std::max(0, NeededHeight(child) - child->height());
        child->setGeometry(child->x(), child->y() + shift, child->width(),
                           child->height() + growth);
        rowGrowth = std::max(rowGrowth, growth);
        bottom = std::max(bottom, child->geometry().bottom());
    }
    return bottom;
}

} // namespace

// Creates the pages in tab order and connects the signals. Most captions are not set here: apart
// from OK, Cancel and the restore button, the widgets start without text.
TKVBOptionsForm::TKVBOptionsForm(QWidget* parent) : QDialog(parent)
{
    // Has to come before the first icon with a ":/images" path is loaded further down.
    InitKavorenGuiResources();
    setObjectName(QStringLiteral("KVBOptionsForm"));
    setFixedSize(kTabWidth + 24, 430);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    m_tabs->setGeometry(12, 12, kTabWidth, 360);

    // Width of a full row: 512, starting 10 pixels from the page's left edge.
    const int w = kTabWidth - 24;

    QWidget* files = AddTab("FilesTab");
    AddLabel(files, "filesLabel1", {10, 10, w, 48});
    m_regBackupBt = new QPushButton(files);
    m_regBackupBt->setObjectName(QStringLiteral("RegBackupFileExtBt"));
    m_regBackupBt->setGeometry(10, 64, 320, 28);
    m_regParamBt = new QPushButton(files);
    m_regParamBt->setObjectName(QStringLiteral("RegParamFileExtBt"));
    m_regParamBt->setGeometry(10, 98, 320, 28);
    AddLabel(files, "filesLabel2", {10, 146, w, 22});
    // Both radio buttons have the same parent, which makes Qt treat them as exclusive;
    // FormToOptions therefore needs to read only this one.
    m_openInViewerRb = new QRadioButton(files);
    m_openInViewerRb->setObjectName(QStringLiteral("OpenFileInViewerRB"));
    m_openInViewerRb->setGeometry(20, 172, w - 10, 22);
    m_openInRestoreRb = new QRadioButton(files);
    m_openInRestoreRb->setObjectName(QStringLiteral("OpenFileInRestoreRb"));
    m_openInRestoreRb->setGeometry(20, 196, w - 10, 22);

    QWidget* folders = AddTab("FoldersTab");
    AddLabel(folders, "foldersLabel1", {10, 10, w, 36});
    m_tempDirEdit = AddEdit(folders, "TempDirEdit", {10, 50, w, 18}, {10, 68, w, 24});
    AddLabel(folders, "foldersLabel2", {10, 106, w, 36});
    m_defaultBackupDirEdit =
        AddEdit(folders, "DefaultBackupDirEdit", {10, 146, w, 18}, {10, 164, w, 24});
    m_defaultRestoreDirEdit =
        AddEdit(folders, "DefaultRestoreDirEdit", {10, 198, w, 18}, {10, 216, w, 24});

    QWidget* security = AddTab("SecurityTab");
    AddLabel(security, "securityLabel1", {10, 10, w, 36});
    m_doCRCCheckCB = AddCheck(security, "DoCRCCheckCB", {10, 48, w, 22});
    AddLabel(security, "securityLabel2", {10, 86, w, 36});
    m_doEncryptionCB = AddCheck(security, "DoEncryptionCB", {10, 124, w, 22});
    m_encryptionTB = new QSlider(Qt::Horizontal, security);
    m_encryptionTB->setObjectName(QStringLiteral("EncryptionStrenghTB"));
    // The position is cast straight to TEncryptionMethod and also added to the first string id of
    // the method and strength texts, so the range must stay in step with all three.
    m_encryptionTB->setRange(0, 3);
    m_encryptionTB->setPageStep(1);
    m_encryptionTB->setTickPosition(QSlider::TicksBelow);
    m_encryptionTB->setGeometry(10, 160, 240, 36);
    m_encryptionMethodLb = AddLabel(security, "EncryptionMethodetHintLb", {270, 160, 240, 20}, false);
    m_encryptionStrengthLb =
        AddLabel(security, "EncryptionStrenghtHintLb", {270, 180, 240, 20}, false);
    connect(m_encryptionTB, &QSlider::valueChanged, this, [this] { UpdateEncryptionLabels(); });

    QWidget* autoBackup = AddTab("AutoBackupTab");
    AddLabel(autoBackup, "autoBackupLabel1", {10, 10, w, 36});
    m_doSilentBackupCB = AddCheck(autoBackup, "DoSilenteBackupCB", {10, 48, w, 22});
    AddLabel(autoBackup, "autoBackupLabel2", {10, 86, w, 36});
    m_doDeleteAgeCB = AddCheck(autoBackup, "DoDeleteAgeCB", {10, 126, w, 24});
    // The x is provisional: PlaceInGap moves the edit into the sentence at showing. The y equals
    // that of the check box, which makes ReflowRows treat both as one row.
    m_deleteAgeSE = AddSpin(autoBackup, "DeleteAgeSE", {167, 126, 60, 24}, 1, 999);
    m_doDeleteCountCB = AddCheck(autoBackup, "DoDeleteCountCB", {10, 158, w, 24});
    m_deleteCountSE = AddSpin(autoBackup, "DeleteCountSE", {112, 158, 60, 24}, 1, 999);

    QWidget* updates = AddTab("UpdatesTab");
    AddLabel(updates, "updatesLabel1", {10, 10, w, 36});
    m_doUpdateSearchCB = AddCheck(updates, "DoUpdateSearchCB", {10, 48, w, 24});
    m_searchIntervalSE = AddSpin(updates, "SearchIntervalSE", {219, 48, 60, 24}, 1, 259);
    AddLabel(updates, "updatesLabel2", {10, 86, w, 36});
    m_useProxyCB = AddCheck(updates, "UseProxySettingsCB", {10, 124, w, 22});
    m_proxyNameEdit = AddEdit(updates, "ProxyNameEdit", {10, 154, 360, 18}, {10, 172, 360, 24});
    m_proxyPortEdit = AddEdit(updates, "proxyPortEdit", {380, 154, 90, 18}, {380, 172, 90, 24});
    m_proxyUserEdit =
        AddEdit(updates, "ProxyUsernameEdit", {10, 204, 240, 18}, {10, 222, 240, 24});
    m_proxyPasswordEdit =
        AddEdit(updates, "ProxyPasswordEdit", {260, 204, 210, 18}, {260, 222, 210, 24});
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);

    QWidget* compression = AddTab("CompressionTab");
    AddLabel(compression, "compressionInfoLb", {10, 10, w, 74});
    AddLabel(compression, "compressionLevelLb", {10, 94, w, 22}, false);
    m_compressionTB = new QSlider(Qt::Horizontal, compression);
    m_compressionTB->setObjectName(QStringLiteral("CompressionLevelTB"));
    m_compressionTB->setRange(0, 9);
    m_compressionTB->setPageStep(1);
    m_compressionTB->setTickPosition(QSlider::TicksBelow);
    m_compressionTB->setGeometry(10, 120, 400, 36);
    m_compressionCapLb = AddLabel(compression, "compressionLevelCapLb", {424, 120, 40, 28}, false);
    m_compressionCapLb->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    m_compressionHintLb = AddLabel(compression, "compressionHintLb", {10, 164, w, 22}, false);
    connect(m_compressionTB, &QSlider::valueChanged, this, [this] { UpdateCompressionLabels(); });

    QWidget* messages = AddTab("MessagesTab");
    AddLabel(messages, "messagesInfoLb", {10, 10, w, 22});
    // The order is a contract: OptionsToForm's flags array and the indices 0 to 4 in FormToOptions
    // follow it.
    const char* messageBoxes[5] = {"ShowAppActiveMsgCB", "ShowOverrideBackupMsgCB",
                                   "ShowOverrideExistingMsgCB", "ShowConfirmCancelMsgCB",
                                   "showParamfileInfoPageCB"};
    for (int i = 0; i < 5; ++i)
        m_messageCBs[i] = AddCheck(messages, messageBoxes[i], {10, 40 + 26 * i, w, 22});
    m_restoreMessagesBt = new QPushButton(messages);
    m_restoreMessagesBt->setObjectName(QStringLiteral("RestoreMessagesBt"));
    m_restoreMessagesBt->setGeometry(10, 180, 160, 28);
    m_restoreMessagesBt->setText(GetString(sidRestore));
    connect(m_restoreMessagesBt, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->RestoreMessagesClick();
    });

    QWidget* lbr = AddTab("LBRTab");
    AddLabel(lbr, "lbrLabel1", {10, 10, w, 52});
    AddLabel(lbr, "lbrInstalledCapLb", {10, 70, 150, 22}, false);
    m_lbrInstalledLb = AddLabel(lbr, "LBRIsInstalledLb", {170, 70, 200, 22}, false);
    AddLabel(lbr, "lbrVersionCapLb", {10, 94, 150, 22}, false);
    m_lbrVersionLb = AddLabel(lbr, "LBRVersionLb", {170, 94, 200, 22}, false);
    AddLabel(lbr, "lbrRunningCapLb", {10, 118, 150, 22}, false);
    m_lbrActiveLb = AddLabel(lbr, "LBRIsActiveLb", {170, 118, 200, 22}, false);
    m_lbrStartBt = new QPushButton(lbr);
    m_lbrStartBt->setObjectName(QStringLiteral("LBRStartBt"));
    m_lbrStartBt->setGeometry(10, 150, 120, 28);
    connect(m_lbrStartBt, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->AddOnStartStopClick();
    });
    m_lbrAutoRunCB = AddCheck(lbr, "LBRDoAutoRunCB", {10, 190, w, 22});

    // HideUnusedTabs looks for this page by its name. Its check box is loaded and saved even while
    // the page is hidden.
    QWidget* rediz = AddTab("redizIdivazTab");
    m_redizIdivazCB = AddCheck(rediz, "AktivateRedizIdivazOptionsCB", {10, 10, w, 22});

    QWidget* portable = AddTab("TBPortableTab");
    AddLabel(portable, "TBPortableInfoLb", {10, 10, w, 52});
    m_portableList = new QTreeWidget(portable);
    m_portableList->setObjectName(QStringLiteral("TBPortablePathListView"));
    m_portableList->setColumnCount(1);
    m_portableList->setHeaderHidden(true);
    m_portableList->setRootIsDecorated(false);
    m_portableList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting stays on, so a path added later moves to its sorted place; row numbers follow the
    // sorted order, not the order of adding.
    m_portableList->setSortingEnabled(true);
    m_portableList->sortByColumn(0, Qt::AscendingOrder);
    m_portableList->setGeometry(10, 68, 396, 220);
    auto addButton = [portable](const char* name, int y) {
        auto* b = new QPushButton(portable);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(416, y, 96, 28);
        return b;
    };
    m_portableAddBt = addButton("TBPortableAddBt", 68);
    m_portableDeleteBt = addButton("TBPortableDeleteBt", 102);
    m_portableTestBt = addButton("TBPortableTestBt", 136);
    connect(m_portableAddBt, &QPushButton::clicked, this, [this] {
        // The cast gives null both when no manager is set yet and when it is not a
        // TTBOptionsManager; the click then has no effect.
        if (auto* tb = dynamic_cast<TTBOptionsManager*>(m_manager))
            tb->AddPortablePathClick();
    });
    connect(m_portableTestBt, &QPushButton::clicked, this, [this] {
        if (auto* tb = dynamic_cast<TTBOptionsManager*>(m_manager))
            tb->TestPortablePathsClick();
    });
    connect(m_portableDeleteBt, &QPushButton::clicked, this, [this] {
        // selectedItems returns a list of its own, so deleting is possible while walking it; a
        // deleted item takes itself out of the tree.
        qDeleteAll(m_portableList->selectedItems());
        UpdatePortableButtons();
    });
    connect(m_portableList, &QTreeWidget::itemSelectionChanged, this,
            [this] { UpdatePortableButtons(); });

    connect(m_regBackupBt, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->RegisterFileTypeClick(TFileKind::Backup);
    });
    connect(m_regParamBt, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->RegisterFileTypeClick(TFileKind::Parameter);
    });
    // The rules also run when OptionsToForm changes one of these boxes, not only on a user's
    // click.
    for (QCheckBox* box : {m_doDeleteAgeCB, m_doDeleteCountCB, m_doUpdateSearchCB, m_useProxyCB})
        connect(box, &QCheckBox::toggled, this, [this] { ApplyEnablingRules(); });

    m_helpBt = new QToolButton(this);
    m_helpBt->setObjectName(QStringLiteral("HelpImage"));
    m_helpBt->setIcon(QIcon(QStringLiteral(":/images/HelpImage.png")));
    m_helpBt->setIconSize(QSize(24, 24));
    m_helpBt->setAutoRaise(true);
    m_helpBt->setCursor(Qt::PointingHandCursor);
    // Placed from the bottom edge; the size set at the top of the constructor already holds here.
    // FitTabPages moves it down if the dialog grows.
    m_helpBt->setGeometry(12, height() - 46, 32, 32);
    connect(m_helpBt, &QToolButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(this, CurrentAnchor());
    });

    m_okBt = new QPushButton(this);
    m_okBt->setObjectName(QStringLiteral("OKBt"));
    m_okBt->setText(GetString(sidOK));
    m_okBt->setDefault(true);
    m_okBt->setGeometry(width() - 200, height() - 44, 90, 28);
    connect(m_okBt, &QPushButton::clicked, this, &QDialog::accept);
    m_cancelBt = new QPushButton(this);
    m_cancelBt->setObjectName(QStringLiteral("CancelBt"));
    m_cancelBt->setText(GetString(sidCancel));
    m_cancelBt->setGeometry(width() - 102, height() - 44, 90, 28);
    connect(m_cancelBt, &QPushButton::clicked, this, &QDialog::reject);

    // The list is still empty, so Delete and Test start disabled.
    UpdatePortableButtons();
}

// The tab widget takes ownership of the page. The title starts empty; the object name is the key
// by which the other methods find the page.
QWidget* TKVBOptionsForm::AddTab(const char* name)
{
    auto* tab = new QWidget();
    tab->setObjectName(QString::fromLatin1(name));
    m_tabs->addTab(tab, QString());
    return tab;
}

// A wrapped label starts at the top of its area so that extra lines run downwards; a single line
// is centred vertically to match the field beside it.
QLabel* TKVBOptionsForm::AddLabel(QWidget* tab, const char* name, const QRect& geometry, bool wrap)
{
    auto* label = new QLabel(tab);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
    return label;
}

QCheckBox* TKVBOptionsForm::AddCheck(QWidget* tab, const char* name, const QRect& geometry)
{
    auto* box = new QCheckBox(tab);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    return box;
}

// The label's object name is derived from the edit's, for example TempDirEditLabel for
// TempDirEdit. As its buddy, the edit gets the focus when the label's shortcut key is pressed.
QLineEdit* TKVBOptionsForm::AddEdit(QWidget* tab, const char* name, const QRect& labelGeometry,
                                    const QRect& editGeometry)
{
    auto* edit = new QLineEdit(tab);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(editGeometry);
    auto* label = new QLabel(tab);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    label->setGeometry(labelGeometry);
    label->setBuddy(edit);
    return edit;
}

// The range also limits what can be loaded: setValue clamps, so a stored 0 shows as low and is
// saved as low by the next FormToOptions.
QSpinBox* TKVBOptionsForm::AddSpin(QWidget* tab, const char* name, const QRect& geometry, int low,
                                   int high)
{
    auto* spin = new QSpinBox(tab);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(low, high);
    spin->setGeometry(geometry);
    spin->raise();
    return spin;
}

// Hiding keeps the page and its index, so the other tabs do not shift and the page's check box
// still takes part in loading and saving.
void TKVBOptionsForm::HideUnusedTabs()
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->objectName() == QLatin1String("redizIdivazTab")) {
            m_tabs->setTabVisible(i, false);
            // Ctrl+Tab passes over disabled tabs only; a hidden one would show an empty page.
            m_tabs->setTabEnabled(i, false);
        }
    }
}

// Looks up the requested page by exact name and falls back to FilesTab when the name is empty,
// unknown or belongs to a hidden tab. Tabs therefore have to be hidden before this runs.
void TKVBOptionsForm::ActivateInitialTab()
{
    int files = 0;
    int wanted = -1;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const QString name = m_tabs->widget(i)->objectName();
        if (name == QLatin1String("FilesTab"))
            files = i;
        if (!m_initialTab.isEmpty() && name == m_initialTab && m_tabs->isTabVisible(i))
            wanted = i;
    }
    m_tabs->setCurrentIndex(wanted >= 0 ? wanted : files);
}

QString TKVBOptionsForm::CurrentAnchor() const
{
    const QWidget* tab = m_tabs->currentWidget();
    if (!tab)
        return QString();
    for (const auto& [name, anchor] : kAnchors) {
        if (tab->objectName() == QLatin1String(name))
            return QString::fromLatin1(anchor);
    }
    return QString();
}

// The tab is chosen first because exec blocks until the dialog closes. True means OK was pressed;
// no option is written here, that is left to FormToOptions.
bool TKVBOptionsForm::Execute()
{
    ActivateInitialTab();
    return exec() == QDialog::Accepted;
}

// Only enabling changes, never a value: FormToOptions still stores the numbers and proxy fields of
// a switched-off option.
void TKVBOptionsForm::ApplyEnablingRules()
{
    m_deleteAgeSE->setEnabled(m_doDeleteAgeCB->isChecked());
    m_deleteCountSE->setEnabled(m_doDeleteCountCB->isChecked());
    m_searchIntervalSE->setEnabled(m_doUpdateSearchCB->isChecked());
    const bool proxy = m_useProxyCB->isChecked();
    for (QLineEdit* edit : {m_proxyNameEdit, m_proxyPortEdit, m_proxyUserEdit, m_proxyPasswordEdit})
        edit->setEnabled(proxy);
}

void TKVBOptionsForm::FitTextsToFont()
{
    // Sentences with a gap carry runs of blanks; they must keep them.
    PlaceInGap(m_doDeleteAgeCB, m_deleteAgeSE);
    PlaceInGap(m_doDeleteCountCB, m_deleteCountSE);
    PlaceInGap(m_doUpdateSearchCB, m_searchIntervalSE);
    // The search goes through all levels, so it reaches the boxes on every page, hidden ones
    // included.
    const auto boxes = findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes) {
        if (box != m_doDeleteAgeCB && box != m_doDeleteCountCB && box != m_doUpdateSearchCB)
            WrapToWidth(box);
    }
}

void TKVBOptionsForm::FitTabBar()
{
    // Every tab's title in sight: the dialog grows instead of showing scroll arrows.
    const int need = m_tabs->tabBar()->sizeHint().width() + 8;
    // Also ends a repeated showing early: once widened, the tab widget is as wide as needed and
    // grow is not added twice.
    if (need <= m_tabs->width())
        return;
    const int grow = need - m_tabs->width();
    setFixedSize(width() + grow, height());
    m_tabs->resize(need, m_tabs->height());
    // What spans the page spans the wider page: texts then wrap into fewer lines.
    const int pageRight = kTabWidth - 14;
    // pageRight is 522, where a full row ends (10 + 512). Indented radio buttons end there too (20
    // + 502) and are stretched, while the portable page's buttons end at 512 and keep their size.
    for (int i = 0; i < m_tabs->count(); ++i)
        for (QWidget* child :
             m_tabs->widget(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->x() + child->width() >= pageRight)
                child->resize(child->width() + grow, child->height());
    for (QWidget* button : {static_cast<QWidget*>(m_okBt), static_cast<QWidget*>(m_cancelBt)})
        button->move(button->x() + grow, button->y());
}

// Reflows all pages and sizes the dialog once for the longest, so it does not change size when the
// user switches tabs.
void TKVBOptionsForm::FitTabPages()
{
    int lowest = 0;
    for (int i = 0; i < m_tabs->count(); ++i)
        lowest = std::max(lowest, ReflowRows(m_tabs->widget(i)));
    // The pages sit below the tab bar inside the frame.
    const int available = m_tabs->height() - m_tabs->tabBar()->sizeHint().height() - 12;
    // bottom() names the last pixel row inside a widget, hence the 1. With a tab widget 360 high
    // and a tab bar of 28, 320 are available; a lowest pixel of 333 then gives a growth of 14.
    const int grow = lowest + 1 - available;
    if (grow <= 0)
        return;
    setFixedSize(width(), height() + grow);
    m_tabs->resize(m_tabs->width(), m_tabs->height() + grow);
    for (QWidget* below : {static_cast<QWidget*>(m_okBt), static_cast<QWidget*>(m_cancelBt),
                           static_cast<QWidget*>(m_helpBt)})
        below->move(below->x(), below->y() + grow);
}

// The order matters: a wider page changes where texts wrap, and wrapped texts change the heights.
// All of it happens before the base class handles the event.
void TKVBOptionsForm::showEvent(QShowEvent* event)
{
    FitTabBar();
    FitTextsToFont();
    FitTabPages();
    QDialog::showEvent(event);
}

void TKVBOptionsForm::UpdateCompressionLabels()
{
    const int level = m_compressionTB->value();
    m_compressionCapLb->setText(QString::number(level));
    m_compressionHintLb->setText(GetString(TBackupOptionsManager::CompressionHintId(level)));
}

void TKVBOptionsForm::UpdateEncryptionLabels()
{
    const int position = m_encryptionTB->value();
    // The ids must run without gaps in slider order: position 2 takes the third text of each
    // group. The sum is an int, hence the cast back to the id type.
    m_encryptionMethodLb->setText(GetString(uint16_t(sidEncryptionMethodFirst + position)));
    m_encryptionStrengthLb->setText(GetString(uint16_t(sidEncryptionStrengthFirst + position)));
}

// Both buttons act on selected rows, so this is called again whenever a row is added, deleted or
// selected.
void TKVBOptionsForm::UpdatePortableButtons()
{
    const bool selected = !m_portableList->selectedItems().isEmpty();
    m_portableDeleteBt->setEnabled(selected);
    m_portableTestBt->setEnabled(selected);
}

// Keeps a plain pointer to the manager for the button handlers without owning it, so the manager
// must live as long as the dialog can be clicked. Add-on state and portable paths do not come from
// here but through ShowAddOnState and SetPortablePaths.
void TKVBOptionsForm::OptionsToForm(TBackupOptionsManager& m)
{
    m_manager = &m;
    m_openInViewerRb->setChecked(m.OpenInViewer);
    // Needed for the false case: Qt does not let the checked button of an exclusive pair be
    // unchecked directly, so checking the other one is what switches them.
    m_openInRestoreRb->setChecked(!m.OpenInViewer);
    m_tempDirEdit->setText(m.Options.TempFolder);
    m_defaultBackupDirEdit->setText(m.Options.DefaultBackupFolder);
    m_defaultRestoreDirEdit->setText(m.Options.DefaultRestoreFolder);
    m_doCRCCheckCB->setChecked(m.Options.DoCRCCheck);
    m_doEncryptionCB->setChecked(m.Options.DoEnctyption);
    m_encryptionTB->setValue(int(m.EncryptionMethod));
    // Called explicitly because valueChanged stays silent when the new value equals the old one,
    // such as 0 on a new slider; the labels would then stay empty.
    UpdateEncryptionLabels();
    m_doSilentBackupCB->setChecked(m.DoSilentBackup);
    m_doDeleteAgeCB->setChecked(m.DoDeleteAge);
    m_deleteAgeSE->setValue(m.DeleteAge);
    m_doDeleteCountCB->setChecked(m.DoDeleteCount);
    m_deleteCountSE->setValue(m.DeleteCount);
    m_doUpdateSearchCB->setChecked(m.DoUpdateSearch);
    m_searchIntervalSE->setValue(m.SearchInterval);
    m_useProxyCB->setChecked(m.UseProxySettings);
    m_proxyNameEdit->setText(m.ProxyName);
    m_proxyPortEdit->setText(QString::number(m.ProxyPort));
    m_proxyUserEdit->setText(m.ProxyUsername);
    m_proxyPasswordEdit->setText(m.ProxyPassword);
    m_compressionTB->setValue(m.Options.CompressionLevel);
    UpdateCompressionLabels();
    const bool flags[5] = {m.ShowAppActiveMsg, m.ShowOverrideBackupMsg, m.ShowOverrideExistingMsg,
                           m.ShowConfirmCancelMsg, m.ShowParamfileInfoPage};
    for (int i = 0; i < 5; ++i)
        m_messageCBs[i]->setChecked(flags[i]);
    // The box has the opposite sense of the option; FormToOptions turns it round again.
    m_redizIdivazCB->setChecked(!m.Options.AllwaysDoManualBackup);
    // toggled is not sent for a box whose state did not change, so the rules are applied once more
    // for all of them.
    ApplyEnablingRules();
}

// Counterpart of OptionsToForm, writing into the manager it is given. Portable paths are not
// included; they are fetched with PortablePaths.
void TKVBOptionsForm::FormToOptions(TBackupOptionsManager& m)
{
    m.OpenInViewer = m_openInViewerRb->isChecked();
    m.Options.TempFolder = WithSlash(m_tempDirEdit->text());
    m.Options.DefaultBackupFolder = WithSlash(m_defaultBackupDirEdit->text());
    m.Options.DefaultRestoreFolder = WithSlash(m_defaultRestoreDirEdit->text());
    m.Options.DoCRCCheck = m_doCRCCheckCB->isChecked();
    m.Options.DoEnctyption = m_doEncryptionCB->isChecked();
    m.EncryptionMethod = static_cast<TEncryptionMethod>(m_encryptionTB->value());
    m.DoSilentBackup = m_doSilentBackupCB->isChecked();
    m.DoDeleteAge = m_doDeleteAgeCB->isChecked();
    m.DeleteAge = uint16_t(m_deleteAgeSE->value());
    m.DoDeleteCount = m_doDeleteCountCB->isChecked();
    m.DeleteCount = uint16_t(m_deleteCountSE->value());
    m.DoUpdateSearch = m_doUpdateSearchCB->isChecked();
    m.SearchInterval = uint16_t(m_searchIntervalSE->value());
    m.UseProxySettings = m_useProxyCB->isChecked();
    m.ProxyName = m_proxyNameEdit->text();
    bool ok = false;
    const int port = m_proxyPortEdit->text().trimmed().toInt(&ok);
    // Anything that is not a number from 0 to 65535 becomes 0: " 8080 " gives 8080, while "70000",
    // "-5", "abc" and an empty field give 0. Without the range test the cast would wrap 70000 to
    // 4464.
    m.ProxyPort = uint16_t(ok && port >= 0 && port <= 0xFFFF ? port : 0);
    m.ProxyUsername = m_proxyUserEdit->text();
    m.ProxyPassword = m_proxyPasswordEdit->text();
    m.Options.CompressionLevel = uint8_t(m_compressionTB->value());
    m.ShowAppActiveMsg = m_messageCBs[0]->isChecked();
    m.ShowOverrideBackupMsg = m_messageCBs[1]->isChecked();
    m.ShowOverrideExistingMsg = m_messageCBs[2]->isChecked();
    m.ShowConfirmCancelMsg = m_messageCBs[3]->isChecked();
    m.ShowParamfileInfoPage = m_messageCBs[4]->isChecked();
    // OptionsToForm does not fill this box, ShowAddOnState does. That must have run first,
    // otherwise an untouched, unchecked box is stored as false.
    m.DoAutoRun = m_lbrAutoRunCB->isChecked();
    m.Options.AllwaysDoManualBackup = !m_redizIdivazCB->isChecked();
}

// Any kind other than Backup goes to the parameter file button.
void TKVBOptionsForm::SetRegisterButton(TFileKind kind, bool enabled, const QString& caption)
{
    QPushButton* button = kind == TFileKind::Backup ? m_regBackupBt : m_regParamBt;
    button->setEnabled(enabled);
    button->setText(caption);
}

void TKVBOptionsForm::ShowAddOnState(const TAddOnView& view)
{
    m_lbrInstalledLb->setText(view.InstalledText);
    m_lbrVersionLb->setText(view.VersionText);
    m_lbrActiveLb->setText(view.ActiveText);
    m_lbrStartBt->setText(view.ButtonCaption);
    m_lbrStartBt->setEnabled(view.ButtonEnabled);
    m_lbrAutoRunCB->setEnabled(view.AutoRunEnabled);
    // Set even when the box is disabled, because FormToOptions reads its state regardless.
    m_lbrAutoRunCB->setChecked(view.AutoRunChecked);
}

void TKVBOptionsForm::SetPortablePaths(const QStringList& paths)
{
    m_portableList->clear();
    for (const QString& path : paths)
        AddPortablePath(path);
}

// Constructing the item with the list as parent inserts it, and the list owns it. A path counts as
// valid until SetPortablePathStates says otherwise; duplicates are not filtered out here.
void TKVBOptionsForm::AddPortablePath(const QString& path)
{
    auto* item = new QTreeWidgetItem(m_portableList, QStringList{path});
    item->setIcon(0, QIcon(QStringLiteral(":/images/PathValid.png")));
    item->setData(0, Qt::UserRole, true);
    UpdatePortableButtons();
}

// Returns the rows in displayed, sorted order: after adding "D:\B" and then "C:\A", "C:\A" comes
// first.
QStringList TKVBOptionsForm::PortablePaths() const
{
    QStringList paths;
    for (int i = 0; i < m_portableList->topLevelItemCount(); ++i)
        paths << m_portableList->topLevelItem(i)->text(0);
    return paths;
}

// Flags are matched to rows by position, so they must be in the order PortablePaths returned and
// the list must not change in between. The shorter side ends the loop: with three rows and two
// flags, the third row keeps its state.
void TKVBOptionsForm::SetPortablePathStates(const QList<bool>& valid)
{
    for (int i = 0; i < m_portableList->topLevelItemCount() && i < valid.size(); ++i) {
        QTreeWidgetItem* item = m_portableList->topLevelItem(i);
        item->setIcon(0, QIcon(valid[i] ? QStringLiteral(":/images/PathValid.png")
                                        : QStringLiteral(":/images/PathInvalid.png")));
        item->setData(0, Qt::UserRole, valid[i]);
    }
}
