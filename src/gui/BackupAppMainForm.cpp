/*
 * Builds the borderless main window and keeps its parts fitted to their texts and to the page on
 * show. The page areas share one rectangle below the header, so what the user sees depends on
 * which of them are visible and on their stacking order. Clicks on the start cards, the menu
 * buttons and the menu entries end in the two functions given to BindHandlers, and dropped files
 * in those given to BindFileDrop. FitMainPage and FitPageArea work out a size, and ResizeWindow
 * applies it to the window, header and pages together. Texts of cards and menus are set from
 * outside, which is why the fitting is repeated when the window is shown.
 */
#include "gui/BackupAppMainForm.h"

#include "gui/FolderSelectionComboBox.h"
#include "gui/StartButton.h"
#include "gui/Theme.h"

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>
#include <QWindow>

void InitKavorenGuiResources();

TBackupAppMainForm::TBackupAppMainForm(QWidget* parent) : QWidget(parent)
{
    // Comes before the icon below, whose ":/" path is looked up among the Qt resources.
    InitKavorenGuiResources();
    setObjectName(QStringLiteral("BackupAppMainForm"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/KVB_EN_BackupBtNormal.png")));
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    // The program's pale blue on a light desktop; a dark palette is followed as it is.
    QPalette pal = QApplication::palette();
    if (!KavorenTheme::IsDark(pal))
        pal.setColor(QPalette::Window, QColor(0xf3f6fa));
    // pal is used again further down for the colours of the headline and the version text, so they
    // match this background.
    setPalette(pal);

    // Header strip: the drag area of the borderless window.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("headerPanel"));
    m_header->setGeometry(0, 0, kClientWidth, kHeaderHeight);
    // A plain QWidget ignores mouse presses, so one on the strip travels on to the window's
    // mousePressEvent, which starts the move.
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The QPushButton and QToolButton rules reach the header's child buttons, which therefore need
    // no style of their own. The first rule finds the strip by its object name, so the two must
    // stay the same.
    m_header->setStyleSheet(QStringLiteral(
        "#headerPanel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2b5d94, "
        "stop:1 #1d4572); }"
        "QPushButton { color: white; background: transparent; border: none; padding: 4px 10px; "
        "font-weight: bold; }"
        "QPushButton:hover { background: rgba(255,255,255,40); border-radius: 4px; }"
        "QToolButton { color: white; background: transparent; border: none; font-size: 15px; }"
        "QToolButton:hover { background: rgba(255,255,255,50); }"
        "QToolButton:disabled { color: rgba(255,255,255,80); }"));
    m_titleLb = new QLabel(m_header);
    m_titleLb->setObjectName(QStringLiteral("appTitleLb"));
    m_titleLb->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    m_titleLb->setGeometry(14, 0, 160, kHeaderHeight);
    m_titleLb->setText(QApplication::applicationName());
    // Lets a press on the title reach the strip underneath, so the window can be dragged by its
    // title too.
    m_titleLb->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The geometry is only a start: FitMainPage sets x and width anew from the texts, but keeps
    // the y and height given here.
    auto makeMenuButton = [this](const char* name, int x) {
        auto* button = new QPushButton(m_header);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, 10, 96, 28);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_programMenuBt = makeMenuButton("ProgramMenuBt", 250);
    m_helpMenuBt = makeMenuButton("HelpMenuBt", 350);
    m_extrasMenuBt = makeMenuButton("ExtrasMenuBt", 450);
    // The button only reports the click; its menu opens when PopupMenu is called. The handler is
    // tested at the time of the click because BindHandlers can run only after this constructor.
    connect(m_programMenuBt, &QPushButton::clicked, this, [this] {
        if (m_menuClick)
            m_menuClick(TMenuItem::ProgramMenu);
    });
    connect(m_helpMenuBt, &QPushButton::clicked, this, [this] {
        if (m_menuClick)
            m_menuClick(TMenuItem::HelpMenu);
    });
    connect(m_extrasMenuBt, &QPushButton::clicked, this, [this] {
        if (m_menuClick)
            m_menuClick(TMenuItem::ExtrasMenu);
    });

    m_minBt = new QToolButton(m_header);
    m_minBt->setObjectName(QStringLiteral("appMinBt"));
    m_minBt->setProperty("Tag", 1);
    m_minBt->setText(QStringLiteral("\u2013"));
    // The distances 68 and 36 from the right edge appear again in ResizeWindow and must change
    // together with it. At a width of 640 this button covers x 572 to 600 and the close button 604
    // to 632.
    m_minBt->setGeometry(kClientWidth - 68, 10, 28, 28);
    connect(m_minBt, &QToolButton::clicked, this, [this] { MinimizeApp(); });
    m_closeBt = new QToolButton(m_header);
    m_closeBt->setObjectName(QStringLiteral("appCloseBt"));
    m_closeBt->setProperty("Tag", 2);
    m_closeBt->setText(QStringLiteral("\u00d7"));
    m_closeBt->setGeometry(kClientWidth - 36, 10, 28, 28);
    connect(m_closeBt, &QToolButton::clicked, this, [this] { close(); });

    m_programMenu = new QMenu(this);
    m_programMenu->setObjectName(QStringLiteral("ProgramMenu"));
    // Entries appear in the order they are added. They start without text; MenuAction gives access
    // to them for setting it.
    AddItem(m_programMenu, "ProgramMenuOptionsBt", TMenuItem::ProgramOptions);
    m_programMenu->addSeparator();
    AddItem(m_programMenu, "ProgramMenuCloseBt", TMenuItem::ProgramClose);
    m_helpMenu = new QMenu(this);
    m_helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    AddItem(m_helpMenu, "HelpMenuHelpBt", TMenuItem::HelpHelp);
    m_helpMenu->addSeparator();
    AddItem(m_helpMenu, "HelpMenuWebpageBt", TMenuItem::HelpWebpage);
    AddItem(m_helpMenu, "HelpMenuFAQBt", TMenuItem::HelpFAQ);
    AddItem(m_helpMenu, "HelpMenuSendMailBt", TMenuItem::HelpSendMail);
    m_helpMenu->addSeparator();
    AddItem(m_helpMenu, "HelpMenuInfoBt", TMenuItem::HelpInfo);
    m_extrasMenu = new QMenu(this);
    m_extrasMenu->setObjectName(QStringLiteral("ExtrasMenu"));
    AddItem(m_extrasMenu, "ExtrasMenuUpdateBt", TMenuItem::ExtrasUpdate);

    // The main page.
    m_mainPanel = AddPageArea("mainPanel");
    m_headlineLb = new QLabel(m_mainPanel);
    m_headlineLb->setObjectName(QStringLiteral("mainHeadlineLb"));
    m_headlineLb->setGeometry(30, 22, 440, 32);
    m_headlineLb->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: %1;")
                                    .arg(KavorenTheme::Heading(pal).name()));
    m_versionLb = new QLabel(m_mainPanel);
    m_versionLb->setObjectName(QStringLiteral("mainVersionLb"));
    m_versionLb->setGeometry(kClientWidth - 130, 22, 100, 32);
    m_versionLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_versionLb->setStyleSheet(
        QStringLiteral("color: %1;").arg(KavorenTheme::Muted(pal).name()));

    // The position in this array is the numeric value of TMainButton, as the cast in the loop
    // shows. names, places and m_startButtons must therefore keep the order of that enumeration.
    const char* names[4] = {"StartBackupBt", "StartRestoreBt", "startViewerBt",
                            "StartAutoBackupBt"};
    // Backup and restore on the first row, viewer and automatic backup below.
    const QPoint places[4] = {{30, 80}, {330, 80}, {30, 230}, {330, 230}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new TKVBStartButton(m_mainPanel);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setGeometry(QRect(places[i], QSize(280, 120)));
        // Copied into the lambda by value, since the click comes long after the loop has ended.
        const auto which = static_cast<TMainButton>(i);
        connect(button, &QAbstractButton::clicked, this, [this, which] {
            if (m_buttonClick)
                m_buttonClick(which);
        });
        m_startButtons[i] = button;
    }

    // Qt stacks later children above earlier ones, so these areas lie over the main page until
    // ShowMainPanel raises it.
    m_backupWizard = AddPageArea("BackupWizard");
    m_restoreWizard = AddPageArea("RestoreWizard");
    m_viewerPanel = AddPageArea("viewerPanel");
    m_updatePanel = AddPageArea("UpdateAssistantPanel");
    // Replaces the starting positions above with computed ones; showEvent does so again once the
    // texts are there.
    ArrangePages(kClientWidth, kClientHeight);
}

TBackupAppMainForm::~TBackupAppMainForm() = default;

// Creates an entry that reports item through the menu handler, and records the pair in m_actions.
// MenuAction and SetMenusEnabled work from that list, so an entry added without this method would
// be unknown to both.
QAction* TBackupAppMainForm::AddItem(QMenu* menu, const char* name, TMenuItem item)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, item] {
        if (m_menuClick)
            m_menuClick(item);
    });
    m_actions.append({item, action});
    return action;
}

// Creates a page directly below the header. A new page must also be named in the list in
// ResizeWindow, or it keeps this size when the window grows.
QWidget* TBackupAppMainForm::AddPageArea(const char* name)
{
    auto* area = new QWidget(this);
    area->setObjectName(QString::fromLatin1(name));
    area->setGeometry(0, kHeaderHeight, kClientWidth, kClientHeight - kHeaderHeight);
    // A page covers the one it is shown over wherever its own widgets leave room.
    area->setAutoFillBackground(true);
    return area;
}

// Replaces both handlers at once. An empty function makes the clicks it would receive do nothing.
void TBackupAppMainForm::BindHandlers(std::function<void(TMainButton)> buttonClick,
                                      std::function<void(TMenuItem)> menuClick)
{
    m_buttonClick = std::move(buttonClick);
    m_menuClick = std::move(menuClick);
}

void TBackupAppMainForm::SetVersionText(const QString& text)
{
    m_versionLb->setText(text);
}

void TBackupAppMainForm::SetStartButtonEnabled(TMainButton button, bool enabled)
{
    // The enumeration value is the array index, so it has to lie between 0 and 3; there is no
    // check.
    m_startButtons[int(button)]->setEnabled(enabled);
}

void TBackupAppMainForm::SetMenusEnabled(bool enabled)
{
    for (QPushButton* b : {m_programMenuBt, m_helpMenuBt, m_extrasMenuBt})
        b->setEnabled(enabled);
    // The entries are switched as well as the buttons, so that one cannot be triggered from a menu
    // that is already open.
    for (const auto& entry : m_actions)
        entry.second->setEnabled(enabled);
}

// Hidden buttons still count in FitMainPage, so hiding them does not change the window's width.
void TBackupAppMainForm::SetMenuButtonsVisible(bool visible)
{
    for (QPushButton* b : {m_programMenuBt, m_helpMenuBt, m_extrasMenuBt})
        b->setVisible(visible);
}

// Affects the header's button alone; CloseWindow calls close() whatever its state.
void TBackupAppMainForm::SetCloseButtonEnabled(bool enabled)
{
    m_closeBt->setEnabled(enabled);
}

void TBackupAppMainForm::ShareRecentFolders(int count, const QString& regKey,
                                            const QString& regValue)
{
    // The boxes belong to the wizards and the viewer, which place them in their areas.
    for (const char* name : {"savePathEdit", "ViewerPathEdit", "loadPathEdit"}) {
        // The search goes by object name through all levels of children at the time of the call. A
        // box that does not exist yet is passed over and learns nothing later, so the call belongs
        // after the pages are filled.
        auto* box = findChild<TDMFolderSelectionComboBox*>(QString::fromLatin1(name));
        if (!box)
            continue;
        box->SetSaveRecentCount(count);
        box->SetSaveRecentRegKey(regKey);
        box->SetSaveRecentRegValue(regValue);
    }
}

// The size is a lower limit, but the window also shrinks to it if it was larger and the main page
// has room enough.
void TBackupAppMainForm::ArrangePages(int width, int height)
{
    FitMainPage(width, height);
}

void TBackupAppMainForm::FitMainPage(int width, int height)
{
    // Two rows of two cards, all of the size the largest needs.
    constexpr int left = 30, top = 80, columnGap = 20, rowGap = 30, bottom = 30;
    // expandedTo takes the larger width and the larger height separately, so one card's long text
    // and another's tall one both count.
    QSize card(280, 120);
    for (TKVBStartButton* button : m_startButtons)
        card = card.expandedTo(button->sizeHint());
    // i % 2 is the column and i / 2 the row. With cards of 280 x 120, card 3 lands at 30 + 300 =
    // 330 and 80 + 150 = 230.
    for (int i = 0; i < 4; ++i)
        m_startButtons[i]->setGeometry(left + (i % 2) * (card.width() + columnGap),
                                       top + (i / 2) * (card.height() + rowGap), card.width(),
                                       card.height());
    // Cards 280 wide need 60 + 560 + 20 = 640, exactly the default width, so any wider card widens
    // the window: 300 gives 680. In height, cards of 120 need 48 + 80 + 240 + 30 + 30 = 428, which
    // leaves some room within 480.
    width = std::max(width, 2 * left + 2 * card.width() + columnGap);
    height = std::max(height, kHeaderHeight + top + 2 * card.height() + rowGap + bottom);

    // The menu buttons in a row after the title, as wide as their texts; before the window's
    // own buttons, which the window grows for where the row would reach them.
    constexpr int menuLeft = 250, menuGap = 4, minimumMenuWidth = 96, windowButtons = 78;
    // Position of the next button, and after the loop the end of the row including one last gap.
    int menuRight = menuLeft;
    for (QPushButton* button : {m_programMenuBt, m_helpMenuBt, m_extrasMenuBt}) {
        const int buttonWidth = std::max(minimumMenuWidth, button->sizeHint().width());
        button->setGeometry(menuRight, button->y(), buttonWidth, button->height());
        menuRight += buttonWidth + menuGap;
    }
    // Three buttons of 96 end at 250 + 3 * 100 = 550, and 628 still fits into 640. Three of 140
    // end at 682 and widen the window to 760. The minimise button starts 68 from the right edge,
    // so 10 pixels remain between it and menuRight.
    width = std::max(width, menuRight + windowButtons);
    ResizeWindow(width, height);
}

// Fixing the size keeps the user from resizing the window, and the change leads to resizeEvent,
// which renews the rounded outline. Parts tied to the right edge are moved by hand, since the
// header has no layout.
void TBackupAppMainForm::ResizeWindow(int width, int height)
{
    setFixedSize(width, height);
    m_header->resize(width, kHeaderHeight);
    m_minBt->move(width - 68, m_minBt->y());
    m_closeBt->move(width - 36, m_closeBt->y());
    m_versionLb->move(width - 130, m_versionLb->y());
    const QRect place(0, kHeaderHeight, width, height - kHeaderHeight);
    for (QWidget* page : {m_mainPanel, m_backupWizard, m_restoreWizard, m_viewerPanel, m_updatePanel})
        page->setGeometry(place);
}

void TBackupAppMainForm::showEvent(QShowEvent* event)
{
    // The texts are translated after the window was built: fit them before it appears (never
    // smaller than it is, so a wizard shown first keeps its room).
    FitMainPage(this->width(), this->height());
    QWidget::showEvent(event);
}

// The width is settled first, because the height of wrapped texts depends on it. An area without a
// layout or a minimum of its own reports an invalid size of -1, and the window then stays as it
// is.
void TBackupAppMainForm::FitPageArea(QWidget* area)
{
    const QSize need = area->minimumSizeHint();
    const int width = std::max(this->width(), need.width());
    int areaHeight = need.height();
    // Wrapped texts need more lines the narrower the window is.
    if (QLayout* layout = area->layout(); layout && layout->hasHeightForWidth())
        areaHeight = std::max(areaHeight, layout->totalHeightForWidth(width));
    // Both sides include the header: an area that needs 500 asks for a window height of 548.
    const int height = std::max(this->height(), areaHeight + kHeaderHeight);
    if (width == this->width() && height == this->height())
        return;
    ResizeWindow(width, height);
}

void TBackupAppMainForm::FitPageAreaOf(IMainForm* form, QWidget* area)
{
    // The cast gives null for a null form as well as for another kind of IMainForm, and nothing
    // happens then.
    if (auto* main = dynamic_cast<TBackupAppMainForm*>(form))
        main->FitPageArea(area);
}

void TBackupAppMainForm::BindFileDrop(std::function<bool(const QString&)> accepts,
                                      std::function<void(const QString&)> open)
{
    m_dropAccepts = std::move(accepts);
    m_dropOpen = std::move(open);
    // Tests the member, as the parameter has been moved from. An empty open switches drops off
    // altogether.
    setAcceptDrops(bool(m_dropOpen));
}

// Gives the verdict for both the drag and the drop, so the two cannot follow different rules. An
// empty result means that the window does not take the data.
QString TBackupAppMainForm::DroppedFile(const QMimeData* data) const
{
    // A wizard at work is not interrupted by a file dropped on it.
    if (!m_dropAccepts || !m_dropOpen || !data || !data->hasUrls() ||
        !(m_mainPanel->isVisible() || m_viewerPanel->isVisible()))
        return QString();
    const QList<QUrl> urls = data->urls();
    // Several files at once are refused as a whole rather than reduced to the first, and so are
    // web addresses.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString file = urls.first().toLocalFile();
    return m_dropAccepts(file) ? file : QString();
}

void TBackupAppMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // An event left unaccepted tells Qt that the window does not want this drag.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TBackupAppMainForm::dropEvent(QDropEvent* event)
{
    // Asked again, because the page on show may have changed since the drag entered the window.
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    // The queued call below holds its own copy of the path, as the event is gone by then. With the
    // window as its context, Qt drops the call if the window is destroyed first.
    event->acceptProposedAction();
    // The drag's source waits for the drop to end; the backup opens after it.
    QMetaObject::invokeMethod(this, [this, file] { m_dropOpen(file); }, Qt::QueuedConnection);
}

void TBackupAppMainForm::ShowMainPanel()
{
    // Takes back any growth a wizard or the viewer caused, as far as the main page's own texts
    // allow.
    FitMainPage(kClientWidth, kClientHeight);
    m_mainPanel->show();
    // Needed because show() leaves the stacking order alone, and the other areas were created
    // above this one.
    m_mainPanel->raise();
}

void TBackupAppMainForm::HideViewerAndUpdatePanels()
{
    m_viewerPanel->hide();
    m_updatePanel->hide();
    // The wizards' areas stay empty until a wizard is shown in them.
    if (m_backupWizard->findChildren<QWidget*>().isEmpty())
        m_backupWizard->hide();
    if (m_restoreWizard->findChildren<QWidget*>().isEmpty())
        m_restoreWizard->hide();
}

// Knows the three values that stand for header buttons. Any other gives null, as in Menu, and
// PopupMenu relies on that to ignore it.
QPushButton* TBackupAppMainForm::MenuButton(TMenuItem menuButton) const
{
    switch (menuButton) {
    case TMenuItem::ProgramMenu:
        return m_programMenuBt;
    case TMenuItem::HelpMenu:
        return m_helpMenuBt;
    case TMenuItem::ExtrasMenu:
        return m_extrasMenuBt;
    default:
        return nullptr;
    }
}

QMenu* TBackupAppMainForm::Menu(TMenuItem menuButton) const
{
    switch (menuButton) {
    case TMenuItem::ProgramMenu:
        return m_programMenu;
    case TMenuItem::HelpMenu:
        return m_helpMenu;
    case TMenuItem::ExtrasMenu:
        return m_extrasMenu;
    default:
        return nullptr;
    }
}

// Finds entries added through AddItem; the values of the header buttons are not among them and
// give null.
QAction* TBackupAppMainForm::MenuAction(TMenuItem item) const
{
    for (const auto& entry : m_actions) {
        if (entry.first == item)
            return entry.second;
    }
    return nullptr;
}

TKVBStartButton* TBackupAppMainForm::StartButton(TMainButton button) const
{
    return m_startButtons[int(button)];
}

void TBackupAppMainForm::PopupMenu(TMenuItem menuButton)
{
    QPushButton* button = MenuButton(menuButton);
    QMenu* menu = Menu(menuButton);
    // The menu's corner goes to the button's lower left, in screen coordinates. popup() returns at
    // once, so the caller does not wait for a choice.
    if (button && menu)
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TBackupAppMainForm::ShowWindow()
{
    // A window minimised for an automatic backup comes back when it needs the user.
    if (isMinimized())
        showNormal();
    else
        show();
    // show() does not bring forward a window that is already visible behind others.
    raise();
    activateWindow();
}

void TBackupAppMainForm::MinimizeApp()
{
    showMinimized();
}

void TBackupAppMainForm::CloseWindow()
{
    close();
}

void TBackupAppMainForm::mousePressEvent(QMouseEvent* event)
{
    // Qt translates the position when a press passes from the header to the window, so y is
    // measured from the window's top. Presses on enabled buttons are taken by them and do not
    // arrive here. windowHandle() is null until the native window exists.
    if (event->button() == Qt::LeftButton && event->position().y() < kHeaderHeight &&
        windowHandle()) {
        // From here the window system carries out the move, so no mouse move handling is needed in
        // this class.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TBackupAppMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask belongs to one size; an old one would cut off the part by which the window has
    // grown.
    Clip();
}

// The mask limits both what is drawn and where the mouse reaches the window. It is made of whole
// pixels, so the corners are not smoothed.
void TBackupAppMainForm::Clip()
{
    // Rounded corners of the borderless window.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 2), 5, 5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
