/*
 * Runs a wizard: pages register themselves, are kept in a list sorted by index and in a widget
 * stack, and SetActivePage shows one of them with matching header, buttons and focus. Next and
 * Back step over inactive pages, after a callback that can cancel the step; Finish, Cancel and
 * Help just pass the click on to callbacks. Changes to a page's texts or Active come back through
 * PageChanged, which rewrites the header alone. The subclass at the end colours the frame from the
 * palette and does so again when palette or style changes.
 */
#include "gui/wizard/DMWizard.h"

#include "gui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

TDMWizardPage::TDMWizardPage(TDMWizard* wizard, int wizardIndex)
    : QWidget(wizard), m_wizard(wizard), m_wizardIndex(wizardIndex)
{
    // This runs before the body of a derived page's constructor, so the wizard may show the page
    // while it still has its default texts and no controls. The setters called later bring the
    // header up to date through PageChanged.
    if (wizard && wizardIndex != -1)
        wizard->RegisterPage(this);
}

void TDMWizardPage::SetTitle(const QString& title)
{
    m_title = title;
    if (m_wizard)
        m_wizard->PageChanged(this);
}

void TDMWizardPage::SetSubTitle(const QString& subTitle)
{
    m_subTitle = subTitle;
    if (m_wizard)
        m_wizard->PageChanged(this);
}

void TDMWizardPage::SetActive(bool active)
{
    // The wizard redoes the page counter at once. Which page is shown, and whether it offers Next
    // or Finish, is settled at the next SetActivePage.
    m_active = active;
    if (m_wizard)
        m_wizard->PageChanged(this);
}

// ---------------------------------------------------------------------------------------------

TDMWizard::TDMWizard(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("wizardHeader"));
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(12, 6, 12, 6);
    headerColumn->setSpacing(2);
    m_titleLabel = new QLabel(m_header);
    m_titleLabel->setObjectName(QStringLiteral("wizardTitleLb"));
    m_subTitleLabel = new QLabel(m_header);
    m_subTitleLabel->setObjectName(QStringLiteral("wizardSubTitleLb"));
    m_subTitleLabel->setWordWrap(true);
    headerColumn->addWidget(m_titleLabel);
    headerColumn->addWidget(m_subTitleLabel);
    column->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    // The wizard covers the main page: nothing of it may shine through.
    m_stack->setAutoFillBackground(true);
    setAutoFillBackground(true);
    // Shown while no page is: the stack always shows one of its widgets.
    m_stack->addWidget(new QWidget(m_stack));
    // The empty widget holds index 0 for good, because pages are appended behind it; SetActivePage
    // relies on that to show no page. The stretch of 1 gives the stack the height that header and
    // strip leave over.
    column->addWidget(m_stack, 1);

    m_buttonStrip = new QWidget(this);
    m_buttonStrip->setObjectName(QStringLiteral("wizardButtonStrip"));
    m_buttonRow = new QHBoxLayout(m_buttonStrip);
    m_buttonRow->setContentsMargins(10, 8, 10, 8);
    m_buttonRow->setSpacing(0);
    // The strip is the parent of the buttons, so they live on when LayoutButtons takes the row
    // apart.
    auto makeButton = [this](const char* name, const QString& text) {
        auto* button = new QPushButton(text, m_buttonStrip);
        button->setObjectName(QString::fromLatin1(name));
        // Return on a focused button presses that button; elsewhere it means Next or Finish.
        button->setAutoDefault(true);
        return button;
    };
    m_backButton = makeButton("wizardBackBt", QStringLiteral("< Back"));
    m_nextButton = makeButton("wizardNextBt", QStringLiteral("Next >"));
    m_finishButton = makeButton("wizardFinishBt", QStringLiteral("Finish"));
    m_cancelButton = makeButton("wizardCancelBt", QStringLiteral("Cancel"));
    m_helpButton = makeButton("wizardHelpBt", QStringLiteral("Help"));
    column->addWidget(m_buttonStrip);

    connect(m_nextButton, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(m_finishButton, &QPushButton::clicked, this, [this] {
        if (OnFinishClick)
            OnFinishClick(this);
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (OnCancelClick)
            OnCancelClick(this);
    });
    connect(m_helpButton, &QPushButton::clicked, this, [this] {
        if (OnHelpClick && m_activePage)
            OnHelpClick(this, m_activePage->WizardIndex(), m_activePage->HelpURL());
    });
    // Needs all five buttons, so it comes after the last of them is made.
    LayoutButtons();
}

TDMWizard::~TDMWizard() = default;

void TDMWizard::SetShowHelpButton(bool show)
{
    m_showHelpButton = show;
    m_helpButton->setVisible(show);
}

void TDMWizard::RegisterPage(TDMWizardPage* page)
{
    // A null page or a second registration of the same page is ignored, so the list holds neither
    // nulls nor duplicates.
    if (!page || m_pages.contains(page))
        return;
    // The upper bound puts a page behind those with the same index: a second 20 added to 10, 20,
    // 30 lands at position 2, between the old 20 and the 30.
    const auto at = std::upper_bound(m_pages.begin(), m_pages.end(), page,
                                     [](const TDMWizardPage* a, const TDMWizardPage* b) {
                                         return a->WizardIndex() < b->WizardIndex();
                                     });
    m_pages.insert(at, page);
    // The stack keeps the order of registration, not the sorted one, so pages are shown by widget
    // and never by their position in the list.
    m_stack->addWidget(page);
    // Registration restarts the wizard at the first active page, so a page added in mid-run sends
    // the user back there.
    ShowFirstPage();
}

void TDMWizard::ShowFirstPage()
{
    // The list is sorted, so the first hit is the active page with the lowest index.
    for (TDMWizardPage* page : m_pages) {
        if (page->Active()) {
            SetActivePage(page);
            return;
        }
    }
    // No page takes part: none is shown, and Next has nowhere to start from.
    SetActivePage(nullptr);
}

TDMWizardPage* TDMWizard::PageByIndex(int index) const
{
    for (TDMWizardPage* page : m_pages)
        if (page->WizardIndex() == index)
            return page;
    return nullptr;
}

int TDMWizard::PositionOf(const TDMWizardPage* page) const
{
    // Gives -1 for nullptr or an unregistered page. The cast only serves the list's element type;
    // the page is not changed.
    return int(m_pages.indexOf(const_cast<TDMWizardPage*>(page)));
}

bool TDMWizard::IsFirst(const TDMWizardPage* page) const
{
    // Inactive pages don't count: with position 0 switched off, the page at position 1 is the
    // first and gets no Back button.
    for (int i = PositionOf(page) - 1; i >= 0; --i)
        if (m_pages[i]->Active())
            return false;
    return true;
}

bool TDMWizard::IsLast(const TDMWizardPage* page) const
{
    for (int i = PositionOf(page) + 1; i < m_pages.size(); ++i)
        if (m_pages[i]->Active())
            return false;
    return true;
}

void TDMWizard::SetActivePage(TDMWizardPage* page)
{
    // Checked before anything is changed, so after the exception the old page is still the active
    // one.
    if (page && !page->Active())
        throw std::logic_error("Page cannot be activated. Page is deactivated. Set " +
                               page->objectName().toStdString() + ".Active := true.");
    // Showing the active page once more makes it its own previous page.
    m_previousPage = m_activePage;
    m_activePage = page;
    if (!page) {
        m_stack->setCurrentIndex(0);
        m_titleLabel->clear();
        m_subTitleLabel->clear();
        return;
    }
    m_stack->setCurrentWidget(page);

    m_titleLabel->setText(GetTitleText(page));
    m_subTitleLabel->setText(page->SubTitle());

    // Next turns into Finish on the last active page. With three pages of which the third is
    // inactive, the second one gets Finish. A page's VisibleButtons can hide a button but cannot
    // bring back one that its position rules out.
    const bool last = IsLast(page);
    m_backButton->setVisible(!IsFirst(page) && page->VisibleButtons.testFlag(wbtBack));
    m_nextButton->setVisible(!last && page->VisibleButtons.testFlag(wbtNextOrFinish));
    m_finishButton->setVisible(last && page->VisibleButtons.testFlag(wbtNextOrFinish));
    m_cancelButton->setVisible(page->VisibleButtons.testFlag(wbtCancel));

    // Follows the changes to the buttons, since hiding a button that has the focus makes Qt pass
    // the focus on to some other widget.
    FocusFirstControl(page);
    m_helpButton->setEnabled(!page->HelpURL().isEmpty());
    LayoutButtons();
}

void TDMWizard::FocusFirstControl(TDMWizardPage* page)
{
    // The walk ends when the focus chain leaves the page or comes round to it. If no control fits,
    // the focus stays where it was.
    for (QWidget* w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        // Controls that take the focus by click alone are passed over. Visibility is asked
        // relative to the page, so this also works before the window is on screen.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TDMWizard::GoNext()
{
    bool cancel = false;
    // Runs before the active page is read, so a handler may switch pages on or off, or change the
    // active one, and the search below starts from the result.
    if (OnNextChanging)
        OnNextChanging(this, cancel);
    if (cancel)
        return;
    if (!m_activePage)
        throw std::logic_error("No active page!");
    // From position 1 with position 2 inactive this goes to position 3. With no active page behind
    // the current one the page stays, and OnNextChange is called all the same.
    for (int i = PositionOf(m_activePage) + 1; i < m_pages.size(); ++i) {
        if (m_pages[i]->Active()) {
            SetActivePage(m_pages[i]);
            break;
        }
    }
    if (OnNextChange)
        OnNextChange(this);
}

void TDMWizard::GoBack()
{
    bool cancel = false;
    if (OnBackChanging)
        OnBackChanging(this, cancel);
    if (cancel)
        return;
    // Without an active page the position is -1, so the loop starts at -2 and does nothing; GoNext
    // throws in that case.
    for (int i = PositionOf(m_activePage) - 1; i >= 0; --i) {
        if (m_pages[i]->Active()) {
            SetActivePage(m_pages[i]);
            return;
        }
    }
    if (OnBackChange)
        OnBackChange(this);
}

QString TDMWizard::GetTitleText(const TDMWizardPage* page) const
{
    // The counter needs both switches, the wizard's and the page's own.
    if (!ShowPageCounter || !page->ShowPageCounter)
        return page->Title();
    int n = 0;
    int k = 0;
    for (const TDMWizardPage* p : m_pages) {
        if (!p->Active() || !p->EnableForPageCount)
            continue;
        ++n;
        // Counts the pages up to and including this one by index. With indexes 0 to 3 and 1
        // inactive, the page with index 2 reads "(2/3)".
        if (p->WizardIndex() <= page->WizardIndex())
            ++k;
    }
    return QStringLiteral("%1 (%2/%3)").arg(page->Title()).arg(k).arg(n);
}

void TDMWizard::PageChanged(TDMWizardPage* page)
{
    // With no page on show the header stays blank, whatever a page reports.
    if (!m_activePage)
        return;
    // Active of any page changes the counter of the shown one.
    m_titleLabel->setText(GetTitleText(m_activePage));
    if (page == m_activePage)
        m_subTitleLabel->setText(page->SubTitle());
}

void TDMWizard::LayoutButtons()
{
    // The row is built anew on each call. takeAt hands over the layout item, which has to be
    // deleted here; the button in it is not deleted with it.
    while (m_buttonRow->count() > 0)
        delete m_buttonRow->takeAt(0);
    // Next and Finish share one place as wide as the wider of the two.
    const int shared = std::max(m_nextButton->sizeHint().width(),
                                m_finishButton->sizeHint().width());
    // With hints of 80 and 95 both get 95, so the strip doesn't shift when Finish replaces Next.
    // The hint leaves the minimum set here out of account, so a shorter caption lets the pair
    // shrink again.
    m_nextButton->setMinimumWidth(shared);
    m_finishButton->setMinimumWidth(shared);

    m_buttonRow->addWidget(m_helpButton);
    m_buttonRow->addStretch(1);
    m_buttonRow->addWidget(m_backButton);
    m_buttonRow->addSpacing(10);
    // Next and Finish both go into the row in either order; the hidden one takes up no room.
    if (ButtonSortStyle == bssCancelRight) {
        m_buttonRow->addWidget(m_nextButton);
        m_buttonRow->addWidget(m_finishButton);
        m_buttonRow->addSpacing(15);
        m_buttonRow->addWidget(m_cancelButton);
    } else {
        m_buttonRow->addWidget(m_cancelButton);
        m_buttonRow->addSpacing(10);
        m_buttonRow->addWidget(m_nextButton);
        m_buttonRow->addWidget(m_finishButton);
    }
    m_helpButton->setVisible(m_showHelpButton);
}

void TDMWizard::keyPressEvent(QKeyEvent* event)
{
    // Keys arrive here when the focused control has left them unhandled. Return, Escape and F1 are
    // accepted even if their button is hidden, so they don't travel on to the widgets around the
    // wizard. click() does nothing on a disabled button.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_nextButton->isVisible())
            m_nextButton->click();
        else if (m_finishButton->isVisible())
            m_finishButton->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (m_cancelButton->isVisible())
            m_cancelButton->click();
        event->accept();
        return;
    case Qt::Key_F1:
        if (m_helpButton->isVisible())
            m_helpButton->click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

QString TDMWizard::BackCaption() const { return m_backButton->text(); }
// A new caption can change which of Next and Finish is the wider, so the caption setters lay out
// the strip again.
void TDMWizard::SetBackCaption(const QString& text) { m_backButton->setText(text); LayoutButtons(); }
QString TDMWizard::NextCaption() const { return m_nextButton->text(); }
void TDMWizard::SetNextCaption(const QString& text) { m_nextButton->setText(text); LayoutButtons(); }
QString TDMWizard::CancelCaption() const { return m_cancelButton->text(); }
void TDMWizard::SetCancelCaption(const QString& text) { m_cancelButton->setText(text); LayoutButtons(); }
QString TDMWizard::FinishCaption() const { return m_finishButton->text(); }
void TDMWizard::SetFinishCaption(const QString& text) { m_finishButton->setText(text); LayoutButtons(); }
QString TDMWizard::HelpCaption() const { return m_helpButton->text(); }
void TDMWizard::SetHelpCaption(const QString& text) { m_helpButton->setText(text); LayoutButtons(); }

// ---------------------------------------------------------------------------------------------

namespace {

// The help icon: a round badge with a question mark, drawn at the button's pixel ratio.
QIcon HelpIcon(const QColor& colour)
{
    QIcon icon;
    // Drawing is done in a 16 by 16 space at both ratios; at ratio 2 the pixmap has 32 by 32 real
    // pixels.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(16, 16) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // The half unit left free at the edges keeps the smoothed rim of the circle from being cut
        // off.
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(12);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TKVBWizard::TKVBWizard(QWidget* parent) : TDMWizard(parent)
{
    // The header shows the title with its page counter; the pages explain themselves.
    m_subTitleLabel->hide();
    QFont title = m_titleLabel->font();
    title.setBold(true);
    // A title of 10 points becomes one of 12.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    m_titleLabel->setFont(title);
    // Without the fill, header and strip would not paint the Window colour that ApplyLook gives
    // them.
    m_header->setAutoFillBackground(true);
    m_buttonStrip->setAutoFillBackground(true);
    ApplyLook();
}

void TKVBWizard::changeEvent(QEvent* event)
{
    TDMWizard::changeEvent(event);
    // ApplyLook sets palettes on the header and the strip, not on the wizard itself, so it doesn't
    // set off this event again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        ApplyLook();
}

void TKVBWizard::ApplyLook()
{
    // Colours come from the palette, so a dark desktop gets a dark wizard with readable text.
    const QPalette base = palette();
    const bool dark = KavorenTheme::IsDark(base);
    QPalette header = base;
    header.setColor(QPalette::Window, dark ? QColor(0x1d3557) : QColor(0xdde7f3));
    header.setColor(QPalette::WindowText, KavorenTheme::Heading(base));
    m_header->setPalette(header);
    QPalette strip = base;
    // A factor below 100 makes darker() lighten: 80 raises the brightness to 1.25 times on a dark
    // palette, while 104 lowers it by about 4 percent on a light one.
    strip.setColor(QPalette::Window, base.color(QPalette::Window).darker(dark ? 80 : 104));
    m_buttonStrip->setPalette(strip);
    // The accent colour is painted into the pixmaps, so a new palette needs a new icon.
    m_helpButton->setIcon(HelpIcon(KavorenTheme::Accent(base)));
}
