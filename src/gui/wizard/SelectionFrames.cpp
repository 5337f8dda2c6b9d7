/*
 * Builds two wizard panels from static tables: status lines showing how far each data category has
 * got, and check boxes that choose categories. The category index links everything: in
 * kStatusLabels it is the row's position, in Groups() a number stored with each box, because that
 * table follows the order on the page. Each panel has a base class whose Initialize() registers
 * the child widgets and then sets their texts. The subclass constructor calls it last, when the
 * widgets exist and its own overrides are in force. The frames own labels and boxes as Qt
 * children, and their lists hold plain pointers. A registered box emits Changed() on a toggle by
 * the user or by code.
 */
#include "gui/wizard/SelectionFrames.h"

#include "categories/BackupCategory.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/Theme.h"
#include "target/BackupTargetApplication.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Does not return, so the element access after each range check runs only with a valid index.
[[noreturn]] void IndexError()
{
    throw std::out_of_range("Index Error");
}

// Name becomes the box's object name, by which RegisterCheckBoxes() finds the widget again, so it
// must be unique within the frame. Index is the category's index in the profile, not the position
// of the row.
struct TBoxRow
{
    const char* Name;
    int Index;
    uint16_t TextId;
};

// The position of a group in the list also picks its column through kGroupColumn, so a new group
// needs an entry there too.
struct TGroupRow
{
    const char* Name;
    uint16_t TextId;
    QList<TBoxRow> Boxes;
};

// The groups in the order they are shown; the boxes register in this order.
const QList<TGroupRow>& Groups()
{
    // Virtual folders (6) stand before mail tags (5), so a position in this table cannot replace
    // the category index. The mail folder categories, 0 to 4, have no box here.
    static const QList<TGroupRow> groups = {
        {"GroupEMailDataLb",
         sidGroupEMailData,
         {{"VirtualFoldersCB", 6, sidCatVirtualFolders}, {"MailTagsCB", 5, sidCatMailTags}}},
        {"GroupAddressesLb",
         sidGroupAddresses,
         {{"AddressBooksCB", 7, sidCatAddressBooks},
          {"AddressHistoryCB", 8, sidCatAddressHistory},
          {"WindowsContactsCB", 9, sidCatWindowsContacts}}},
        {"GroupUserDataLb",
         sidGroupUserData,
         {{"SignatureFilesCB", 10, sidCatSignatureFiles},
          {"ThemesCB", 11, sidCatThemes},
          {"LightningCalendarsCB", 12, sidCatCalendars},
          {"SettingsCB", 13, sidCatSettings},
          {"MailViewsCB", 14, sidCatMailViews},
          {"UISettingsCB", 15, sidCatUserInterface},
          {"DictionaryCB", 16, sidCatUserDictionary}}},
        {"GroupSecurityLb",
         sidGroupSecurity,
         {{"PasswordFileCB", 17, sidCatPasswords},
          {"SpamfilterCB", 18, sidCatSpamFilter},
          {"CertificatesCB", 19, sidCatCertificates}}},
        {"GroupBrowserDataLb",
         sidGroupBrowserData,
         {{"FirefoxBMCB", 20, sidCatFirefoxBookmarks},
          {"IEFavoritesCB", 21, sidCatIEFavourites},
          {"CookieSettingsCB", 22, sidCatIECookiesShort},
          {"IESiteSettingsCB", 23, sidCatIESiteSettingsShort}}},
    };
    return groups;
}

// The groups' places: three columns, so that the page stays low at large fonts.
constexpr int kGroupColumn[] = {0, 0, 1, 2, 2};

struct TLabelRow
{
    const char* Name;
    uint16_t TextId;
};

// The row's position is the category index, so the order is fixed: row 5 is mail tags and row 6
// virtual folders, the same numbers as in Groups().
const TLabelRow kStatusLabels[24] = {
    {"LocalFoldersLb", sidCatLocalFolders},     {"POP3FoldersLb", sidCatPOP3Folders},
    {"IMAPFoldersLb", sidCatIMAPFolders},       {"NewsFoldersLb", sidCatNewsFolders},
    {"RSSFoldersLb", sidCatRSSFolders},         {"MailTagsLb", sidCatMailTags},
    {"VirtualFoldersLb", sidCatVirtualFolders}, {"AddressBooksLb", sidCatAddressBooks},
    {"AddressHistoryLb", sidCatAddressHistory}, {"WindowsContactsLb", sidCatWindowsContacts},
    {"SignatureFilesLb", sidCatSignatureFiles}, {"ThemesLb", sidCatThemes},
    {"LightningCalendarsLb", sidCatCalendars},  {"SettingsLb", sidCatSettings},
    {"MailViewsLb", sidCatMailViews},           {"UISettingsLb", sidCatUserInterface},
    {"DictionaryLb", sidCatUserDictionary},     {"PasswordFileLb", sidCatPasswords},
    {"SpamfilterLb", sidCatSpamFilter},         {"CertifikatesLb", sidCatCertificates},
    {"FirefoxBMLb", sidCatFirefoxBookmarks},    {"IEFavoritesLb", sidCatIEFavourites},
    {"CookieSettingsLb", sidCatIECookiesShort}, {"IESiteSettingsLb", sidCatIESiteSettingsShort},
};

constexpr int kStatusColumns = 3;

} // namespace

// The fixed height policy keeps a line at the height of its size hint when the frame has room to
// spare; only the width may grow.
TDMGlyphLabel::TDMGlyphLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TDMGlyphLabel::SetCaption(const QString& text)
{
    m_text = text;
    // The size hint depends on the caption, so the layout has to ask for it again; update() alone
    // would only repaint.
    updateGeometry();
    update();
}

void TDMGlyphLabel::SetGlyphStatus(TGlyphStatus status)
{
    m_status = status;
    update();
}

// The glyph is as high as the font, so it scales with the text. A font change therefore alters
// both parts of the size hint.
int TDMGlyphLabel::GlyphSize() const
{
    return fontMetrics().height();
}

QSize TDMGlyphLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // With a font height of 16 and a text 80 wide this gives 16 + 5 + 80 + 2 = 103 by 20.
    return {GlyphSize() + GlyphSpacing + fm.horizontalAdvance(m_text) + 2, fm.height() + 4};
}

void TDMGlyphLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Every change of the enabled state overwrites the status, so gsActive or gsFinished must be
    // set after the label is enabled, not before. The event also arrives when a parent widget is
    // enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        SetGlyphStatus(isEnabled() ? gsDefault : gsDisabled);
    else if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void TDMGlyphLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int size = GlyphSize();
    // A square centred vertically and inset by one pixel: with size 16 and height 20 it starts at
    // (1, 3) and is 14 wide and high.
    const QRectF box(1, (height() - size) / 2.0 + 1, size - 2, size - 2);
    const QPalette& pal = palette();
    const bool dark = KavorenTheme::IsDark(pal);
    switch (m_status) {
    case gsDefault:
        p.setPen(QPen(pal.color(QPalette::Mid), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring is drawn one pixel further in, so that its 1.5 wide pen stays inside the box.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    case gsActive: {
        p.setPen(Qt::NoPen);
        p.setBrush(KavorenTheme::Accent(pal));
        p.drawEllipse(box);
        QPainterPath arrow;
        const QPointF c = box.center();
        // With a box 14 wide r is 3.5. The left edge of the arrow lies only 0.7 r from the centre
        // and the tip a full r.
        const qreal r = box.width() / 4;
        arrow.moveTo(c.x() - r * 0.7, c.y() - r);
        arrow.lineTo(c.x() + r, c.y());
        arrow.lineTo(c.x() - r * 0.7, c.y() + r);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case gsFinished: {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0x5cb85c) : QColor(0x2e8b3d));
        p.drawEllipse(box);
        // The pen grows with the glyph but never gets thinner than 1.5: a box 14 wide gives 1.75.
        QPen tick(Qt::white, std::max(1.5, box.width() / 8));
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        const qreal w = box.width();
        QPainterPath path;
        path.moveTo(box.left() + w * 0.27, box.top() + w * 0.52);
        path.lineTo(box.left() + w * 0.44, box.top() + w * 0.69);
        path.lineTo(box.left() + w * 0.74, box.top() + w * 0.34);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    case gsDisabled:
        p.setPen(QPen(pal.color(QPalette::Disabled, QPalette::WindowText), 1.5));
        p.drawLine(QPointF(box.left() + 3, box.center().y()),
                   QPointF(box.right() - 3, box.center().y()));
        break;
    }
    // The glyph branches leave their own pen behind, in one case none at all, so the pen for the
    // text must be set here.
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The text starts where sizeHint() assumes it, after the glyph and GlyphSpacing.
    const QRect textRect(size + GlyphSpacing, 0, width() - size - GlyphSpacing, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// ---------------------------------------------------------------------------------------------

TStatusLabelFrame::TStatusLabelFrame(QWidget* parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(2);
}

// The order matters: TranslateTexts() may use the labels that RegisterLabels() created, and
// Arrange() places what is registered. The calls are virtual, so from the constructor of this base
// class they would not reach a subclass's overrides.
void TStatusLabelFrame::Initialize()
{
    RegisterLabels();
    TranslateTexts();
    Arrange();
}

TDMGlyphLabel* TStatusLabelFrame::GetLabel(int index) const
{
    if (index < 0 || index >= m_labels.size())
        IndexError();
    return m_labels[index];
}

// Replaces only the pointer. The former label is not deleted, and the new one gets its cell at the
// next Arrange().
void TStatusLabelFrame::SetLabel(int index, TDMGlyphLabel* label)
{
    if (index < 0 || index >= m_labels.size())
        IndexError();
    m_labels[index] = label;
}

void TStatusLabelFrame::RegisterLabels()
{
    m_labels.clear();
}

// Disabling a label also switches its glyph to gsDisabled, through changeEvent().
void TStatusLabelFrame::DisableAll()
{
    for (TDMGlyphLabel* label : m_labels)
        if (label)
            label->setEnabled(false);
}

// Must be called again after labels are hidden or shown, since the cells are not updated by
// themselves.
void TStatusLabelFrame::Arrange()
{
    // All labels leave the grid first, so that one hidden since the last call gives up its cell
    // and the rest close up.
    for (TDMGlyphLabel* label : m_labels)
        if (label)
            m_grid->removeWidget(label);
    QList<TDMGlyphLabel*> shown;
    // isHidden() tells only of labels hidden themselves. isVisible() would be false for all of
    // them while the frame is not yet on screen, as in the constructor.
    for (TDMGlyphLabel* label : m_labels)
        if (label && !label->isHidden())
            shown.append(label);
    // Rounds up, and the cells are filled column by column. With 20 labels there are (20 + 2) / 3
    // = 7 rows, so label 8 goes to row 1 of column 1 and label 19 to row 5 of column 2.
    const int rows = int((shown.size() + kStatusColumns - 1) / kStatusColumns);
    for (int i = 0; i < shown.size(); ++i)
        m_grid->addWidget(shown[i], i % std::max(rows, 1), i / std::max(rows, 1));
    for (int c = 0; c < kStatusColumns; ++c)
        m_grid->setColumnStretch(c, 1);
}

TTBStatusLabelFrame::TTBStatusLabelFrame(QWidget* parent) : TStatusLabelFrame(parent)
{
    setObjectName(QStringLiteral("StatusLabelFrame"));
    Initialize();
}

void TTBStatusLabelFrame::RegisterLabels()
{
    TStatusLabelFrame::RegisterLabels();
    m_labels.resize(24);
    for (int i = 0; i < 24; ++i) {
        auto* label = new TDMGlyphLabel(this);
        label->setObjectName(QString::fromLatin1(kStatusLabels[i].Name));
        m_labels[i] = label;
    }
}

// Needs all 24 labels in place, so it can run only after RegisterLabels().
void TTBStatusLabelFrame::TranslateTexts()
{
    for (int i = 0; i < 24; ++i)
        m_labels[i]->SetCaption(GetString(kStatusLabels[i].TextId));
}

// ---------------------------------------------------------------------------------------------

TDataSelectionFrame::TDataSelectionFrame(QWidget* parent) : QWidget(parent)
{
    SelectAllBt = new QPushButton(this);
    SelectAllBt->setObjectName(QStringLiteral("SelectAllBt"));
    SelectNoneBt = new QPushButton(this);
    SelectNoneBt->setObjectName(QStringLiteral("SelectNoneBt"));
    InfoLb = new QLabel(this);
    InfoLb->setObjectName(QStringLiteral("InfoLb"));
    InfoLb->setWordWrap(true);
    connect(SelectAllBt, &QPushButton::clicked, this, [this] { SelectClick(true); });
    connect(SelectNoneBt, &QPushButton::clicked, this, [this] { SelectClick(false); });
}

// The subclass must have created its boxes before this call, because registering looks them up and
// the texts are set through GetCheckBox(), which throws for an index not registered.
void TDataSelectionFrame::Initialize()
{
    RegisterCheckBoxes();
    TranslateTexts();
    InfoLb->clear();
}

// Turns a category index into a position in m_boxes, or -1 if it has no box. In the mail client's
// frame category 6 is at position 0, category 5 at position 1, and categories 0 to 4 give -1.
int TDataSelectionFrame::IndexOfCategory(int index) const
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i].first == index)
            return i;
    return -1;
}

QCheckBox* TDataSelectionFrame::GetCheckBox(int index) const
{
    const int at = IndexOfCategory(index);
    if (at < 0)
        IndexError();
    return m_boxes[at].second;
}

// Works only for an index already registered. New ones come in through RegisterCheckBox(), which
// also connects the signal.
void TDataSelectionFrame::SetCheckBox(int index, QCheckBox* box)
{
    const int at = IndexOfCategory(index);
    if (at < 0)
        IndexError();
    m_boxes[at].second = box;
}

bool TDataSelectionFrame::IsCategoryChecked(int index) const
{
    return GetCheckBox(index)->isChecked();
}

void TDataSelectionFrame::RegisterCheckBoxes()
{
    m_boxes.clear();
}

void TDataSelectionFrame::TranslateTexts()
{
    SelectAllBt->setText(GetString(sidAll));
    SelectNoneBt->setText(GetString(sidNone));
}

// Register a box once: a second connection would emit Changed() twice for each toggle.
void TDataSelectionFrame::RegisterCheckBox(int index, QCheckBox* box)
{
    m_boxes.append({index, box});
    connect(box, &QCheckBox::toggled, this, &TDataSelectionFrame::Changed);
}

// Slots without a box keep what the caller had in them, and slots added by growing are null. An
// empty vector grows to 7 for category 6, then category 5 fills slot 5, and 0 to 4 stay null.
void TDataSelectionFrame::GetCheckBoxArray(QVector<QCheckBox*>& boxes) const
{
    for (const auto& entry : m_boxes) {
        if (entry.first >= boxes.size())
            boxes.resize(entry.first + 1);
        boxes[entry.first] = entry.second;
    }
}

// Without a profile the boxes stay as they are, and so do boxes whose index is not below
// CategoryCount. Changed() comes once for each box whose tick really changes, not once for the
// whole call.
void TDataSelectionFrame::ShowAvailability(TAppProfile* profile)
{
    if (!profile)
        return;
    for (int i = 0; i < profile->CategoryCount; ++i) {
        const int at = IndexOfCategory(i);
        if (at < 0)
            continue;
        const TBackupCategory* category = profile->GetCategory(i);
        const bool hasData = category && category->HasData();
        m_boxes[at].second->setEnabled(hasData);
        m_boxes[at].second->setChecked(hasData);
    }
}

// Flags of categories without a box are skipped, and boxes beyond the end of flags keep their
// state.
bool TDataSelectionFrame::SetSelection(const TBoolArray& flags)
{
    for (int i = 0; i < flags.size(); ++i) {
        const int at = IndexOfCategory(i);
        if (at >= 0)
            m_boxes[at].second->setChecked(flags[i]);
    }
    return true;
}

// "All" ticks only enabled boxes and clears the greyed ones, so it also removes a tick that
// SetSelection() put on a greyed box. "None" clears every box.
void TDataSelectionFrame::SelectClick(bool all)
{
    for (const auto& entry : m_boxes)
        entry.second->setChecked(all && entry.second->isEnabled());
}

TTBDataSelection1Frame::TTBDataSelection1Frame(QWidget* parent) : TDataSelectionFrame(parent)
{
    setObjectName(QStringLiteral("DataSelection1Frame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    column->addLayout(row);
    QVBoxLayout* columns[3];
    for (QVBoxLayout*& c : columns) {
        c = new QVBoxLayout;
        c->setSpacing(2);
        row->addLayout(c, 1);
    }
    const auto& groups = Groups();
    for (int g = 0; g < groups.size(); ++g) {
        // Groups 0 and 1 share the first column, group 2 has the second, and groups 3 and 4 share
        // the third.
        QVBoxLayout* c = columns[kGroupColumn[g]];
        auto* heading = new QLabel(this);
        heading->setObjectName(QString::fromLatin1(groups[g].Name));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        // Only a group below another one gets the gap, so the top headings of all columns stay
        // level.
        if (c->count() > 0)
            c->addSpacing(8);
        c->addWidget(heading);
        m_groups.append({heading, groups[g].TextId});
        for (const TBoxRow& box : groups[g].Boxes) {
            auto* check = new QCheckBox(this);
            // RegisterCheckBoxes() finds the box by this name.
            check->setObjectName(QString::fromLatin1(box.Name));
            c->addWidget(check);
        }
    }
    // The stretch takes up the spare height, so that shorter columns stay at the top.
    for (QVBoxLayout* c : columns)
        c->addStretch(1);
    column->addWidget(InfoLb);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SelectAllBt);
    buttons->addWidget(SelectNoneBt);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Has to be last: it needs the named boxes and the headings in m_groups.
    Initialize();
}

void TTBDataSelection1Frame::RegisterCheckBoxes()
{
    TDataSelectionFrame::RegisterCheckBoxes();
    for (const TGroupRow& group : Groups())
        for (const TBoxRow& row : group.Boxes)
            RegisterCheckBox(row.Index, findChild<QCheckBox*>(QString::fromLatin1(row.Name)));
}

// The base class sets the texts of the two buttons, this override those of the headings and boxes.
// The boxes are reached by category index, so they must be registered already.
void TTBDataSelection1Frame::TranslateTexts()
{
    TDataSelectionFrame::TranslateTexts();
    for (const Group& group : m_groups)
        group.Heading->setText(GetString(group.TextId));
    for (const TGroupRow& group : Groups())
        for (const TBoxRow& row : group.Boxes)
            GetCheckBox(row.Index)->setText(GetString(row.TextId));
}
