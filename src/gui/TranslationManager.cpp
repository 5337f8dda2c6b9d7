/*
 * Writes the string table's texts into the program's windows. Each Translate method finds its
 * window or wizard through AppManager and hands a list of entries to ApplyAll; Apply then looks up
 * the component by object name and sets the text in the way the entry's kind asks for. A window or
 * component that is not there is passed over without an error. TKVBTranslationManager runs the
 * common step first and then applies its own entries, so where both name the same component its
 * text stays.
 */
#include "gui/TranslationManager.h"

#include "app/AppManager.h"
#include "common/Strings.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace {

using K = TTranslationKind;

// Looks only at properties the class declares. Calling setProperty with an undeclared name would
// quietly add a dynamic property that nothing displays.
bool HasProperty(const QObject* object, const char* name)
{
    return object->metaObject()->indexOfProperty(name) >= 0;
}

// The tab widget that shows page as one of its tabs, or nullptr.
QTabWidget* TabOwner(QObject* page, int* index)
{
    auto* widget = qobject_cast<QWidget*>(page);
    if (!widget)
        return nullptr;
    // QTabWidget keeps its pages in an inner QStackedWidget, so the owner is two parents up. A
    // page of a plain stack fails at the second cast.
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (!stack)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(widget);
    // The index means something only when the result is not null.
    return *index >= 0 ? tabs : nullptr;
}

// The order of the tests matters. A tab page is asked about first, because its caption is the
// tab's text even if the page itself is a group box or has a Caption property. The property comes
// before the Qt classes, so a component that declares Caption handles the text itself.
bool SetCaption(QObject* object, const QString& text)
{
    int index = -1;
    if (QTabWidget* tabs = TabOwner(object, &index)) {
        tabs->setTabText(index, text);
        return true;
    }
    if (HasProperty(object, "Caption"))
        return object->setProperty("Caption", text);
    if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(text);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(text);
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(text);
        return true;
    }
    return false;
}

bool SetLabel(QObject* root, QObject* object, const QString& text)
{
    if (HasProperty(object, "LabelCaption"))
        return object->setProperty("LabelCaption", text);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return false;
    // Without the property, the label is a separate QLabel that has the widget as its buddy. It
    // need not be a child of the widget, so the search covers everything below root; the first
    // match wins.
    const auto labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->buddy() == widget) {
            label->setText(text);
            return true;
        }
    }
    return false;
}

// Property names are case-sensitive: Qt's own QWizardPage declares "title" and "subTitle", other
// pages the capitalised forms.
bool SetPageText(QObject* object, const char* upper, const char* lower, const QString& text)
{
    if (HasProperty(object, upper))
        return object->setProperty(upper, text);
    if (HasProperty(object, lower))
        return object->setProperty(lower, text);
    return false;
}

} // namespace

// Compares names without regard to case, which findChild cannot do by name. Root itself can be the
// match, and among components of the same name the first one found is taken.
QObject* TTranslationManager::FindComponent(QObject* root, const QString& name)
{
    if (!root || name.isEmpty())
        return nullptr;
    if (root->objectName().compare(name, Qt::CaseInsensitive) == 0)
        return root;
    const auto children = root->findChildren<QObject*>();
    for (QObject* child : children) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

bool TTranslationManager::Apply(QObject* root, const TTranslationEntry& entry)
{
    QObject* object = FindComponent(root, entry.Component);
    if (!object)
        return false;
    switch (entry.Kind) {
    case K::Caption:
        return SetCaption(object, GetString(entry.Id));
    case K::CaptionColon:
        return SetCaption(object, GetStringEx(soAppendColon, entry.Id));
    case K::CaptionCapColon:
        return SetCaption(object, GetStringEx(soCapitalize | soAppendColon, entry.Id));
    case K::Label:
        return SetLabel(root, object, GetString(entry.Id));
    case K::LabelColon:
        return SetLabel(root, object, GetStringEx(soAppendColon, entry.Id));
    case K::Menu:
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setText(GetString(entry.Id));
            return true;
        }
        // A menu entry may name a single action or a whole submenu, whose text is its title.
        if (auto* menu = qobject_cast<QMenu*>(object)) {
            menu->setTitle(GetString(entry.Id));
            return true;
        }
        return false;
    case K::Html:
        if (auto* label = qobject_cast<QLabel*>(object)) {
            // Set explicitly, so that Qt does not have to guess from the text whether it holds
            // markup.
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            label->setText(GetString(entry.Id));
            return true;
        }
        return false;
    case K::Title:
        return SetPageText(object, "Title", "title", GetString(entry.Id));
    case K::SubTitle:
        return SetPageText(object, "SubTitle", "subTitle", GetString(entry.Id));
    // The filled-in text goes through SetCaption, so it can land on a tab, a property, a label, a
    // button or a group box.
    case K::Fmt: {
        MessageArgs args;
        for (const QString& arg : entry.Args)
            args.append(MessageArg(arg));
        return SetCaption(object, GetStringFmt(entry.Id, args));
    }
    }
    return false;
}

// The cast goes sideways from the form interface to QWidget, which works because one object
// implements both. It gives null when the form is not set or is not a widget.
QWidget* TTranslationManager::MainWidget() const
{
    return AppManager ? dynamic_cast<QWidget*>(AppManager->MainForm) : nullptr;
}

QWidget* TTranslationManager::OptionsWidget() const
{
    return AppManager ? dynamic_cast<QWidget*>(AppManager->OptionsForm) : nullptr;
}

QWidget* TTranslationManager::InfoWidget() const
{
    return AppManager ? dynamic_cast<QWidget*>(AppManager->InfoScreen) : nullptr;
}

// Unlike FindComponent, this needs the exact case of the name and looks only below the main
// window.
QObject* TTranslationManager::Wizard(const char* name) const
{
    QWidget* main = MainWidget();
    return main ? main->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
}

QString TTranslationManager::AppName() const
{
    if (AppManager && AppManager->TargetApplication)
        return AppManager->TargetApplication->AppName();
    return QString();
}

// Accepts a null root, so callers can pass a window that may not exist. Apply's result is dropped:
// one entry that cannot be applied does not stop the rest.
void TTranslationManager::ApplyAll(QObject* root, const QList<TTranslationEntry>& entries)
{
    if (!root)
        return;
    for (const TTranslationEntry& entry : entries)
        Apply(root, entry);
}

void TTranslationManager::MoveX(QObject* root, const char* name, int x)
{
    if (!root)
        return;
    if (auto* widget = qobject_cast<QWidget*>(FindComponent(root, QString::fromLatin1(name))))
        widget->move(x, widget->y());
}

void TTranslationManager::TranslateWizardFrame(QObject* wizard, uint16_t titleId)
{
    if (!wizard)
        return;
    const QString title = GetString(titleId);
    // The name may be that of the page area the wizard control sits in: the button texts go
    // to whichever of them carries them.
    QList<QObject*> objects = wizard->findChildren<QObject*>();
    objects.prepend(wizard);
    for (QObject* object : objects) {
        // The title goes to what lies below the wizard, never to the wizard object itself, while
        // the button texts may go to either.
        if (object != wizard && HasProperty(object, "Title"))
            object->setProperty("Title", title);
        for (const TWizardButtonText& button : WizardButtonTexts()) {
            if (HasProperty(object, button.Property))
                object->setProperty(button.Property, GetString(button.Id));
        }
    }
}

void TTranslationManager::TranslateMainForm()
{
    ApplyAll(MainWidget(), MainFormTexts());
}

void TTranslationManager::TranslateBackupWizard()
{
    QObject* wizard = Wizard("BackupWizard");
    if (!wizard)
        return;
    // Has to run before the entries: it gives the same title to everything below the wizard that
    // declares Title, and would overwrite the titles the entries set.
    TranslateWizardFrame(wizard, kBackupWizardTitleId);
    ApplyAll(wizard, BackupWizardTexts());
    MoveX(wizard, "saveFolderLabel", 140);
    MoveX(wizard, "saveFilenameLabel", 140);
}

void TTranslationManager::TranslateRestoreWizard()
{
    QObject* wizard = Wizard("RestoreWizard");
    if (!wizard)
        return;
    TranslateWizardFrame(wizard, kRestoreWizardTitleId);
    ApplyAll(wizard, RestoreWizardTexts());
    MoveX(wizard, "loadFolderLabel", 140);
    MoveX(wizard, "loadFilenameLabel", 140);
}

void TTranslationManager::TranslateViewer()
{
    QWidget* main = MainWidget();
    // The panel only tells whether there is a viewer. The entries are applied from the main
    // window, so they also reach components outside the panel.
    QObject* viewer = main ? FindComponent(main, QStringLiteral("viewerPanel")) : nullptr;
    if (!viewer)
        return;
    ApplyAll(main, ViewerTexts());
    const QString productName = AppManager ? AppManager->ProgramName : QString();
    // Joins the program's name and a text from the table: "Abc" and "version" would give "Abc
    // version".
    if (QObject* cap = FindComponent(main, QStringLiteral("ViewerBackupAppVersionCap")))
        SetCaption(cap, productName + QLatin1Char(' ') + GetString(kViewerProgramVersionId));
}

void TTranslationManager::TranslateUpdatePanel()
{
    QWidget* main = MainWidget();
    if (!main || !FindComponent(main, QStringLiteral("UpdateAssistantPanel")))
        return;
    ApplyAll(main, UpdatePanelTexts());
}

void TTranslationManager::TranslateInfoScreen()
{
    ApplyAll(InfoWidget(), InfoScreenTexts());
}

void TTranslationManager::TranslateOptionsForm()
{
    QWidget* form = OptionsWidget();
    if (!form)
        return;
    form->setWindowTitle(GetString(kOptionsFormTitleId));
    const QString app = AppName();
    // This list is built for the application's name, which is empty when there is no target
    // application.
    ApplyAll(form, OptionsFormTexts(app));
    MoveX(form, "DeleteAgeSE", 167);
    MoveX(form, "DeleteCountSE", 112);
    MoveX(form, "SearchIntervalSE", 219);
}

// The calls are virtual, so a derived manager's steps run here without an override of
// TranslateAll.
void TTranslationManager::TranslateAll()
{
    TranslateMainForm();
    TranslateBackupWizard();
    TranslateRestoreWizard();
    TranslateViewer();
    TranslateUpdatePanel();
    TranslateInfoScreen();
    TranslateOptionsForm();
}

// ---------------------------------------------------------------------------------------------

void TKVBTranslationManager::TranslateMainForm()
{
    TTranslationManager::TranslateMainForm();
    QWidget* main = MainWidget();
    if (!main)
        return;
    // The start buttons carry their words as text beside a picture; caption and sub-caption
    // come from the table, the pictures from the program's resources.
    for (const TStartButtonText& b : KVBStartButtonTexts()) {
        QObject* button = FindComponent(main, QString::fromLatin1(b.Component));
        if (!button)
            continue;
        SetCaption(button, GetString(b.Caption));
        if (HasProperty(button, "SubCaption"))
            button->setProperty("SubCaption", GetString(b.SubCaption));
        // A Picture of "Abc" leads to ":/images/AbcNormal.png" and ":/images/AbcOver.png".
        const QString base = QStringLiteral(":/images/") + QString::fromLatin1(b.Picture);
        if (HasProperty(button, "NormalPicture"))
            button->setProperty("NormalPicture", base + QStringLiteral("Normal.png"));
        if (HasProperty(button, "OverPicture"))
            button->setProperty("OverPicture", base + QStringLiteral("Over.png"));
    }
}

void TKVBTranslationManager::TranslateBackupWizard()
{
    TTranslationManager::TranslateBackupWizard();
    QObject* wizard = Wizard("BackupWizard");
    if (!wizard)
        return;
    ApplyAll(wizard, KVBBackupWizardTexts());
    // The mail store views take their twenty texts as one list, in field order.
    QStringList texts;
    for (uint16_t id : KVBMailStoreViewTextIds())
        texts << GetString(id);
    // The views are looked up in the main window, not in the wizard, so those for loading and
    // viewing get their texts here too. None of them does when BackupWizard is not found.
    QWidget* main = MainWidget();
    for (const char* name : {"saveMailStoreView", "loadMailStoreView", "viewerMailStoreView"}) {
        QObject* view = main ? FindComponent(main, QString::fromLatin1(name)) : nullptr;
        if (view && HasProperty(view, "Texts"))
            view->setProperty("Texts", texts);
    }
}

void TKVBTranslationManager::TranslateRestoreWizard()
{
    TTranslationManager::TranslateRestoreWizard();
    QObject* wizard = Wizard("RestoreWizard");
    if (!wizard)
        return;
    ApplyAll(wizard, KVBRestoreWizardTexts());
}

void TKVBTranslationManager::TranslateViewer()
{
    TTranslationManager::TranslateViewer();
    // Checked again, because the common step returns nothing that would tell whether it found the
    // viewer.
    QWidget* main = MainWidget();
    if (!main || !FindComponent(main, QStringLiteral("viewerPanel")))
        return;
    ApplyAll(main, KVBViewerTexts());
}

void TKVBTranslationManager::TranslateOptionsForm()
{
    TTranslationManager::TranslateOptionsForm();
    ApplyAll(OptionsWidget(), KVBOptionsFormTexts());
}

std::unique_ptr<IAppTranslationManager> MakeTranslationManager(TBackupAppManager* appManager)
{
    // A null appManager fails the cast as well and gets the common manager.
    if (dynamic_cast<TKavorenAppManager*>(appManager))
        return std::make_unique<TKVBTranslationManager>(appManager);
    return std::make_unique<TTranslationManager>(appManager);
}
