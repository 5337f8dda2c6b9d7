#pragma once

#include <QFlags>
#include <QList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class TDMWizard;

enum TDMWizardButtonType {
    wbtBack = 0x1,
    wbtNextOrFinish = 0x2,
    wbtCancel = 0x4,
};
Q_DECLARE_FLAGS(TDMWizardButtonTypeSet, TDMWizardButtonType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDMWizardButtonTypeSet)

enum TButtonSortStyle { bssCancelRight, bssCancelMiddle };

// One page of a wizard. The managers find a page by its PageType, never by its position.
class TDMWizardPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString SubTitle READ SubTitle WRITE SetSubTitle)
    Q_PROPERTY(QString HelpURL READ HelpURL WRITE SetHelpURL)
    Q_PROPERTY(QString PageType READ PageType WRITE SetPageType)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    // A page with an index other than -1 registers itself with the wizard it is placed on.
    explicit TDMWizardPage(TDMWizard* wizard = nullptr, int wizardIndex = -1);

    QString Title() const { return m_title; }
    void SetTitle(const QString& title);
    QString SubTitle() const { return m_subTitle; }
    void SetSubTitle(const QString& subTitle);
    QString HelpURL() const { return m_helpURL; }
    void SetHelpURL(const QString& url) { m_helpURL = url; }
    QString PageType() const { return m_pageType; }
    void SetPageType(const QString& type) { m_pageType = type; }
    bool Active() const { return m_active; }
    void SetActive(bool active);

    TDMWizardButtonTypeSet VisibleButtons = {wbtBack, wbtNextOrFinish, wbtCancel};
    bool ShowPageCounter = true;
    bool EnableForPageCount = true;
    int WizardIndex() const { return m_wizardIndex; }

private:
    TDMWizard* m_wizard = nullptr;
    QString m_title = QStringLiteral("Seitentitel");
    QString m_subTitle = QStringLiteral("Subtitel");
    QString m_helpURL;
    QString m_pageType;
    bool m_active = true;
    int m_wizardIndex = -1;
};

// The frame the backup and restore wizards run in: a header with the page's title, the page
// stack and a strip of Back, Next, Finish, Cancel and Help. It knows nothing of backups; it
// orders its pages, shows the active ones one at a time and reports the user's actions.
class TDMWizard : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString BackCaption READ BackCaption WRITE SetBackCaption)
    Q_PROPERTY(QString NextCaption READ NextCaption WRITE SetNextCaption)
    Q_PROPERTY(QString CancelCaption READ CancelCaption WRITE SetCancelCaption)
    Q_PROPERTY(QString FinishCaption READ FinishCaption WRITE SetFinishCaption)
    Q_PROPERTY(QString HelpCaption READ HelpCaption WRITE SetHelpCaption)

public:
    explicit TDMWizard(QWidget* parent = nullptr);
    ~TDMWizard() override;

    using ClickEvent = std::function<void(TDMWizard* sender, bool& cancel)>;
    using NotifyEvent = std::function<void(TDMWizard* sender)>;
    using HelpEvent = std::function<void(TDMWizard* sender, int pageIndex, const QString& url)>;
    ClickEvent OnBackChanging;
    ClickEvent OnNextChanging;
    NotifyEvent OnNextChange;
    NotifyEvent OnBackChange;
    NotifyEvent OnCancelClick;
    NotifyEvent OnFinishClick;
    HelpEvent OnHelpClick;

    TButtonSortStyle ButtonSortStyle = bssCancelMiddle;
    bool ShowPageCounter = true;
    void SetShowHelpButton(bool show);

    // Keeps the list sorted by WizardIndex, then shows the first active page.
    void RegisterPage(TDMWizardPage* page);
    void ShowFirstPage();
    // Raises std::logic_error for an inactive page.
    void SetActivePage(TDMWizardPage* page);
    TDMWizardPage* ActivePage() const { return m_activePage; }
    TDMWizardPage* PreviousPage() const { return m_previousPage; }
    TDMWizardPage* PageByIndex(int index) const;
    int PageCount() const { return int(m_pages.size()); }
    const QList<TDMWizardPage*>& Pages() const { return m_pages; }
    // The page at a position of the list, or nullptr.
    TDMWizardPage* PageAt(int position) const { return m_pages.value(position); }
    int PositionOf(const TDMWizardPage* page) const;

    void GoNext();
    void GoBack();
    QString GetTitleText(const TDMWizardPage* page) const;

    QString BackCaption() const;
    void SetBackCaption(const QString& text);
    QString NextCaption() const;
    void SetNextCaption(const QString& text);
    QString CancelCaption() const;
    void SetCancelCaption(const QString& text);
    QString FinishCaption() const;
    void SetFinishCaption(const QString& text);
    QString HelpCaption() const;
    void SetHelpCaption(const QString& text);

    QPushButton* BackButton() const { return m_backButton; }
    QPushButton* NextButton() const { return m_nextButton; }
    QPushButton* FinishButton() const { return m_finishButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QPushButton* HelpButton() const { return m_helpButton; }
    QLabel* TitleLabel() const { return m_titleLabel; }
    QLabel* SubTitleLabel() const { return m_subTitleLabel; }
    QWidget* Header() const { return m_header; }
    QWidget* ButtonStrip() const { return m_buttonStrip; }

    // The page's header texts or Active changed.
    void PageChanged(TDMWizardPage* page);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Places the buttons in the strip in the order of ButtonSortStyle.
    void LayoutButtons();

    QWidget* m_header = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subTitleLabel = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_buttonStrip = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_finishButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_helpButton = nullptr;

private:
    bool IsFirst(const TDMWizardPage* page) const;
    bool IsLast(const TDMWizardPage* page) const;
    void FocusFirstControl(TDMWizardPage* page);

    QList<TDMWizardPage*> m_pages;
    TDMWizardPage* m_activePage = nullptr;
    TDMWizardPage* m_previousPage = nullptr;
    bool m_showHelpButton = true;
};

// The program's own wizard: its header colours and the Help button's icon, the pictures drawn
// so that they stay sharp at any pixel ratio, and the window's palette followed (a dark one too).
class TKVBWizard : public TDMWizard
{
    Q_OBJECT

public:
    explicit TKVBWizard(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyLook();
};
