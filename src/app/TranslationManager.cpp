/*
 * Puts the texts of the current language into the program's windows, driven by tables that name a
 * component, the kind of text and a string id. TranslateAll goes through the windows one by one;
 * each step finds its root object and hands its table to ApplyAll, which calls Apply per row.
 * Apply finds the component by object name and chooses the setter that fits the kind. Components
 * or windows that don't exist are passed over. The second class calls the general version of a
 * step first and then adds or replaces texts, so its rows win where both set the same property.
 */
#include "app/TranslationManager.h"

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

// Looks at properties declared by the object's class, not at dynamic ones. The check matters
// because setProperty with an undeclared name would silently attach a dynamic property to the
// object and return false.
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
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent. A page of a stack that stands alone ends at the next cast.
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (!stack)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(widget);
    return *index >= 0 ? tabs : nullptr;
}

bool SetCaption(QObject* object, const QString& text)
{
    int index = -1;
    // Tabs come first: a page's text belongs on its tab, even when the page widget has a caption
    // of its own. The Caption property then goes before the Qt classes, so that a custom widget
    // derived from a label or a button receives the text through its own property.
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
    // A field that carries its own label takes the text directly. Otherwise the label is the
    // QLabel below root that has the field as its buddy, so a plain field needs setBuddy on its
    // label to be translated.
    if (HasProperty(object, "LabelCaption"))
        return object->setProperty("LabelCaption", text);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return false;
    // The search starts at root and not at the field, since a buddy label usually stands beside
    // its field and not inside it.
    const auto labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->buddy() == widget) {
            label->setText(text);
            return true;
        }
    }
    return false;
}

bool SetPageText(QObject* object, const char* upper, const char* lower, const QString& text)
{
    // Property names are case-sensitive. The capitalised spelling is tried first, and the lower
    // one matches the title and subTitle properties of QWizardPage.
    if (HasProperty(object, upper))
        return object->setProperty(upper, text);
    if (HasProperty(object, lower))
        return object->setProperty(lower, text);
    return false;
}

QList<TTranslationEntry> MainFormEntries()
{
    // The rows give component, kind, string id and arguments; the arguments are used by the Fmt
    // kind alone and stay empty here. The component names must match the object names in the
    // window apart from letter case, or the row has no effect.
    return {
        {"mainHeadlineLb", K::Caption, 10600, {}},
        {"ProgramMenuBt", K::Caption, 1153, {}},
        {"ProgramMenuOptionsBt", K::Menu, 1155, {}},
        {"ProgramMenuCloseBt", K::Menu, 1063, {}},
        {"HelpMenuBt", K::Caption, 1157, {}},
        {"HelpMenuHelpBt", K::Menu, 1158, {}},
        {"HelpMenuWebpageBt", K::Menu, 1159, {}},
        {"HelpMenuFAQBt", K::Menu, 1160, {}},
        {"HelpMenuSendMailBt", K::Menu, 1161, {}},
        {"HelpMenuInfoBt", K::Menu, 1152, {}},
        {"ExtrasMenuBt", K::Caption, 1162, {}},
        {"ExtrasMenuUpdateBt", K::Menu, 1163, {}},
    };
}

} // namespace

QObject* TTranslationManager::FindComponent(QObject* root, const QString& name)
{
    // An empty name has to be refused, because it would equal the name of the first object that
    // was never given one.
    if (!root || name.isEmpty())
        return nullptr;
    if (root->objectName().compare(name, Qt::CaseInsensitive) == 0)
        return root;
    // The children are compared one by one because Qt's own search by name distinguishes letter
    // case. The search covers all levels below root and stops at the first match, so names must be
    // unique within a window regardless of case.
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
    // The two options are flags and are combined in one call: the text gets a capital and a colon.
    case K::CaptionCapColon:
        return SetCaption(object, GetStringEx(soCapitalize | soAppendColon, entry.Id));
    case K::Label:
        return SetLabel(root, object, GetString(entry.Id));
    case K::LabelColon:
        return SetLabel(root, object, GetStringEx(soAppendColon, entry.Id));
    case K::Menu:
        // A menu entry is a QAction with a text, while a whole menu is a QMenu with a title, so
        // both types are tried. Another type of object gives false, even if it has a caption.
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setText(GetString(entry.Id));
            return true;
        }
        if (auto* menu = qobject_cast<QMenu*>(object)) {
            menu->setTitle(GetString(entry.Id));
            return true;
        }
        return false;
    case K::Html:
        if (auto* label = qobject_cast<QLabel*>(object)) {
            // The format is set explicitly so that the text is taken as markup even if Qt's
            // automatic detection would see it as plain text.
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
    case K::Fmt: {
        // The row's strings are wrapped in their order, which must be the order the format text
        // expects. The result is set like a plain caption, so a Fmt row works for tabs, labels,
        // buttons and group boxes.
        MessageArgs args;
        for (const QString& arg : entry.Args)
            args.append(MessageArg(arg));
        return SetCaption(object, GetStringFmt(entry.Id, args));
    }
    }
    return false;
}

QWidget* TTranslationManager::MainWidget() const
{
    return AppManager && AppManager->MainForm ? AppManager->MainForm->Widget() : nullptr;
}

QWidget* TTranslationManager::OptionsWidget() const
{
    return AppManager && AppManager->OptionsForm ? AppManager->OptionsForm->Widget() : nullptr;
}

QWidget* TTranslationManager::InfoWidget() const
{
    return AppManager && AppManager->InfoScreen ? AppManager->InfoScreen->Widget() : nullptr;
}

QObject* TTranslationManager::Wizard(const char* name) const
{
    QWidget* main = MainWidget();
    // Unlike FindComponent this search is case-sensitive, so the wizard's object name must be
    // spelled exactly as passed. A wizard that isn't a descendant of the main widget is not found.
    return main ? main->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
}

QString TTranslationManager::AppName() const
{
    // The name comes from the target application on each call. Without one it is empty, and texts
    // that mention the mail client are formatted with an empty argument.
    if (AppManager && AppManager->TargetApplication)
        return AppManager->TargetApplication->AppName();
    return QString();
}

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
    // Just the horizontal position changes; y stays as the layout of the form has it. An unknown
    // name or an object that is no widget is ignored, because qobject_cast passes null through.
    if (auto* widget = qobject_cast<QWidget*>(FindComponent(root, QString::fromLatin1(name))))
        widget->move(x, widget->y());
}

void TTranslationManager::TranslateWizardFrame(QObject* wizard, uint16_t titleId)
{
    if (!wizard)
        return;
    const QString title = GetString(titleId);
    const auto children = wizard->findChildren<QObject*>();
    for (QObject* child : children) {
        // The wizard's title goes to all its descendants that declare a Title property. This would
        // overwrite titles of single pages, so the frame has to be translated before the page rows
        // are applied.
        if (HasProperty(child, "Title"))
            child->setProperty("Title", title);
    }
    const std::pair<const char*, uint16_t> buttons[] = {{"BackCaption", 1067},
                                                        {"CancelCaption", 1066},
                                                        {"NextCaption", 1065},
                                                        {"FinishCaption", 1085},
                                                        {"HelpCaption", 1157}};
    for (const auto& [property, id] : buttons) {
        // The check keeps a wizard that lacks one of these captions from getting a dynamic
        // property with that name.
        if (HasProperty(wizard, property))
            wizard->setProperty(property, GetString(id));
    }
}

void TTranslationManager::TranslateMainForm()
{
    // No null test is needed here, since ApplyAll returns at once for a null root.
    ApplyAll(MainWidget(), MainFormEntries());
}

void TTranslationManager::TranslateBackupWizard()
{
    QObject* wizard = Wizard("BackupWizard");
    if (!wizard)
        return;
    // The frame comes first and gives the pages the common title; the Title row for
    // saveParamInfoPage below then replaces it for that page.
    TranslateWizardFrame(wizard, 10750);
    ApplyAll(wizard, {
                         {"saveParamInfoPage", K::Title, 10751, {}},
                         {"saveParamInfoPage", K::SubTitle, 10755, {}},
                         {"ParamInfoHtmlLb", K::Html, 10770, {}},
                         {"saveShowParamfileInfoPageCB", K::Caption, 1086, {}},
                         {"saveProfileSelectionPage", K::SubTitle, 10757, {}},
                         {"saveSourceProfileCB", K::LabelColon, 1175, {}},
                         {"saveDataSelectionPage", K::SubTitle, 10752, {}},
                         {"savePFCEPage", K::SubTitle, 10753, {}},
                         {"savePFCEHeadline1Lb", K::Caption, 10772, {}},
                         {"savePFCEInfo1Lb", K::Caption, 10773, {}},
                         {"savePathEdit", K::LabelColon, 1089, {}},
                         {"saveFilenameEdit", K::LabelColon, 1090, {}},
                         {"saveCommentEdit", K::LabelColon, 1091, {}},
                         {"savePFCEHeadline2Lb", K::Caption, 1087, {}},
                         {"saveEncryptCB", K::Caption, 10774, {}},
                         {"saveEncrypLb1", K::Caption, 10775, {}},
                         {"savePasswordEdit", K::LabelColon, 1092, {}},
                         {"saveVerifyPasswordEdit", K::LabelColon, 1093, {}},
                         {"saveCompletePage", K::SubTitle, 10754, {}},
                         {"saveCompletePageFolderCap", K::CaptionColon, 1089, {}},
                         {"saveCompletePageFilenameCap", K::CaptionColon, 1090, {}},
                         {"saveCompletePageStatusCap", K::CaptionColon, 1095, {}},
                     });
    // Both labels get the same x, which keeps them aligned in one column. The position is a fixed
    // pixel value and doesn't depend on the length of the translated captions.
    MoveX(wizard, "saveFolderLabel", 140);
    MoveX(wizard, "saveFilenameLabel", 140);
}

void TTranslationManager::TranslateRestoreWizard()
{
    QObject* wizard = Wizard("RestoreWizard");
    if (!wizard)
        return;
    // The rows below set no Title, so after this method the pages keep the common title from the
    // frame. TKVBTranslationManager replaces it for the pages it names.
    TranslateWizardFrame(wizard, 10800);
    ApplyAll(wizard, {
                         {"loadBackupSelectionPage", K::SubTitle, 10801, {}},
                         {"loadBackupSelectionInfoLb", K::Caption, 10820, {}},
                         {"loadPathEdit", K::LabelColon, 1104, {}},
                         {"loadBackupFileCB", K::LabelColon, 1105, {}},
                         {"loadTargetProfileCB", K::LabelColon, 1106, {}},
                         {"loadCompletePage", K::SubTitle, 10804, {}},
                         {"loadCompletePageFolderCap", K::CaptionColon, 1089, {}},
                         {"loadCompletePageFilenameCap", K::CaptionColon, 1090, {}},
                         {"loadCompletePageStatusCap", K::CaptionColon, 1095, {}},
                     });
    MoveX(wizard, "loadFolderLabel", 140);
    MoveX(wizard, "loadFilenameLabel", 140);
}

void TTranslationManager::TranslateViewer()
{
    QWidget* main = MainWidget();
    // The panel serves as the sign that the viewer exists. The rows are then applied from the main
    // widget, so their components and buddy labels may lie outside the panel.
    QObject* viewer = main ? FindComponent(main, QStringLiteral("viewerPanel")) : nullptr;
    if (!viewer)
        return;
    ApplyAll(main, {
                       {"viewerHeadlineLb", K::Caption, 1107, {}},
                       {"ViewerOverviewTS", K::Caption, 10850, {}},
                       {"ViewerDetailsTS", K::Caption, 10851, {}},
                       {"ViewerCheckFileTS", K::Caption, 10855, {}},
                       {"ViewerPathEdit", K::LabelColon, 1104, {}},
                       {"ViewerFileCB", K::LabelColon, 1105, {}},
                       {"viewerHelpBt", K::Caption, 1157, {}},
                       {"ViewerRestoreBt", K::Caption, 1109, {}},
                       {"ViewerDeleteBt", K::Caption, 1110, {}},
                       {"ViewerCloseBt", K::Caption, 1067, {}},
                       {"viewerSourceAppCap", K::Caption, 1165, {}},
                       {"viewerWinVerCap", K::Caption, 1113, {}},
                       {"viewerSourceProfileCap", K::Caption, 1183, {}},
                       {"viewerDateCap", K::Caption, 1115, {}},
                       {"viewerCryptCap", K::Caption, 1116, {}},
                       {"viewerSizeCap", K::Caption, 1117, {}},
                       {"viewerUZipSizeCap", K::Caption, 10854, {}},
                       {"ViewerCommentEdit", K::Label, 1091, {}},
                       {"ViewerChangeCommentBt", K::Caption, 1118, {}},
                       {"ViewerCheckInfoLb", K::Html, 10856, {}},
                       {"ViewerCheckStatusCapLb", K::CaptionColon, 1095, {}},
                       {"ViewerCheckResultCapLb", K::CaptionColon, 1180, {}},
                       {"ViewerRunCheckBt", K::Caption, 1181, {}},
                   });
    // This caption is put together from the program's name, a space and a text of the table, so it
    // can't be a row of the list above. Without an application manager the name part is empty.
    const QString productName = AppManager ? AppManager->ProgramName : QString();
    if (QObject* cap = FindComponent(main, QStringLiteral("ViewerBackupAppVersionCap")))
        SetCaption(cap, productName + QLatin1Char(' ') + GetString(1078));
}

void TTranslationManager::TranslateUpdatePanel()
{
    QWidget* main = MainWidget();
    // As with the viewer, the panel is tested but the main widget is the root for the rows.
    if (!main || !FindComponent(main, QStringLiteral("UpdateAssistantPanel")))
        return;
    ApplyAll(main, {
                       {"updateHelpBt", K::Caption, 1157, {}},
                       {"updateBackBt", K::Caption, 1067, {}},
                   });
}

void TTranslationManager::TranslateInfoScreen()
{
    // The info screen may not have been created yet; InfoWidget then gives nullptr and ApplyAll
    // does nothing.
    ApplyAll(InfoWidget(), {
                               {"versionCapLb", K::CaptionColon, 1078, {}},
                               {"buildCapLb", K::CaptionColon, 1079, {}},
                               {"copyrightCapLb", K::CaptionColon, 1080, {}},
                               {"authorCapLb", K::CaptionColon, 1081, {}},
                           });
}

void TTranslationManager::TranslateOptionsForm()
{
    QWidget* form = OptionsWidget();
    if (!form)
        return;
    // The window title is set directly, because Apply has no kind for it.
    form->setWindowTitle(GetString(1128));
    const QString app = AppName();
    // The Fmt rows receive their arguments here: the mail client's name, or for filesLabel1 the
    // two file extensions, backup first. These are the same extensions that
    // TBackupOptionsManager::FileExt returns and must be changed together with them.
    ApplyAll(form, {
                       {"FilesTab", K::Caption, 1130, {}},
                       {"FoldersTab", K::Caption, 1132, {}},
                       {"SecurityTab", K::Caption, 1135, {}},
                       {"AutoBackupTab", K::Caption, 10625, {}},
                       {"UpdatesTab", K::Caption, 1137, {}},
                       {"CompressionTab", K::Caption, 1144, {}},
                       {"MessagesTab", K::Caption, 1143, {}},
                       {"LBRTab", K::Caption, 10626, {}},
                       {"filesLabel1", K::Fmt, 10635, {QStringLiteral(".kvb"), QStringLiteral(".kvp")}},
                       {"filesLabel2", K::Caption, 10640, {}},
                       {"OpenFileInViewerRB", K::Caption, 10641, {}},
                       {"OpenFileInRestoreRb", K::Caption, 10642, {}},
                       {"foldersLabel1", K::Fmt, 10645, {app}},
                       {"TempDirEdit", K::Label, 10646, {}},
                       {"DefaultBackupDirEdit", K::Label, 1104, {}},
                       {"DefaultRestoreDirEdit", K::Label, 1109, {}},
                       {"foldersLabel2", K::Caption, 10647, {}},
                       {"securityLabel1", K::Caption, 10650, {}},
                       {"DoCRCCheckCB", K::Caption, 10651, {}},
                       {"securityLabel2", K::Caption, 10654, {}},
                       {"DoEncryptionCB", K::Caption, 10655, {}},
                       {"autoBackupLabel1", K::Caption, 10668, {}},
                       {"DoSilenteBackupCB", K::Caption, 10669, {}},
                       {"autoBackupLabel2", K::Caption, 10670, {}},
                       {"DoDeleteAgeCB", K::Caption, 10671, {}},
                       {"DoDeleteCountCB", K::Caption, 10672, {}},
                       {"updatesLabel1", K::Caption, 10675, {}},
                       {"DoUpdateSearchCB", K::Caption, 10676, {}},
                       {"updatesLabel2", K::Caption, 10677, {}},
                       {"UseProxySettingsCB", K::Caption, 10678, {}},
                       {"ProxyNameEdit", K::Label, 1148, {}},
                       {"proxyPortEdit", K::Label, 1150, {}},
                       {"ProxyUsernameEdit", K::Label, 1147, {}},
                       {"ProxyPasswordEdit", K::Label, 1092, {}},
                       {"compressionInfoLb", K::Html, 10680, {}},
                       {"compressionLevelLb", K::Caption, 10681, {}},
                       {"messagesInfoLb", K::Caption, 10690, {}},
                       {"ShowAppActiveMsgCB", K::Fmt, 10691, {app}},
                       {"ShowOverrideBackupMsgCB", K::Caption, 10692, {}},
                       {"ShowOverrideExistingMsgCB", K::Fmt, 10693, {app}},
                       {"ShowConfirmCancelMsgCB", K::Caption, 10694, {}},
                       {"showParamfileInfoPageCB", K::Caption, 10695, {}},
                       {"lbrLabel1", K::Fmt, 10700, {app}},
                       {"lbrInstalledCapLb", K::Caption, 10701, {}},
                       {"lbrVersionCapLb", K::CaptionColon, 1078, {}},
                       {"lbrRunningCapLb", K::CaptionCapColon, 1054, {}},
                       {"LBRDoAutoRunCB", K::Caption, 10702, {}},
                   });
    // These fields are moved to fixed x positions of their own, again without measuring the
    // translated texts around them.
    MoveX(form, "DeleteAgeSE", 167);
    MoveX(form, "DeleteCountSE", 112);
    MoveX(form, "SearchIntervalSE", 219);
}

void TTranslationManager::TranslateAll()
{
    // The steps don't depend on one another, and each copes with a window that doesn't exist.
    // Components are found by name and not by their present text, and the strings are fetched
    // anew, so the whole run can be repeated, for instance after a change of language.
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
    struct Button
    {
        // Matched by FindComponent, so letter case doesn't matter.
        const char* name;
        uint16_t caption;
        uint16_t subCaption;
        // The stem of two picture files; the loop below appends the state and the file type.
        const char* picture;
    };
    const Button buttons[] = {
        {"StartBackupBt", 10601, 10602, "KVB_EN_BackupBt"},
        {"StartRestoreBt", 10603, 10604, "KVB_EN_RestoreBt"},
        {"startViewerBt", 10605, 10606, "KVB_EN_ViewerBt"},
        {"StartAutoBackupBt", 10607, 10608, "KVB_EN_AutoBackupBt"},
    };
    for (const Button& b : buttons) {
        QObject* button = FindComponent(main, QString::fromLatin1(b.name));
        // A window may have just some of these buttons; one that is absent doesn't stop the
        // others.
        if (!button)
            continue;
        SetCaption(button, GetString(b.caption));
        if (HasProperty(button, "SubCaption"))
            button->setProperty("SubCaption", GetString(b.subCaption));
        // For "KVB_EN_BackupBt" this leads to ":/images/KVB_EN_BackupBtNormal.png" and
        // ":/images/KVB_EN_BackupBtOver.png". The properties receive the path as text, not a
        // loaded picture.
        const QString base = QStringLiteral(":/images/") + QString::fromLatin1(b.picture);
        if (HasProperty(button, "NormalPicture"))
            button->setProperty("NormalPicture", base + QStringLiteral("Normal.png"));
        if (HasProperty(button, "OverPicture"))
            button->setProperty("OverPicture", base + QStringLiteral("Over.png"));
    }
}

void TKVBTranslationManager::TranslateBackupWizard()
{
    // The general version has to run first: it writes the common title to the pages, and the Title
    // rows below replace it. Run the other way round, the page titles would be lost.
    TTranslationManager::TranslateBackupWizard();
    QObject* wizard = Wizard("BackupWizard");
    if (!wizard)
        return;
    // The first four pages use the string id that the general version gives them as subtitle, so
    // title and subtitle show the same text there.
    ApplyAll(wizard, {
                         {"saveProfileSelectionPage", K::Title, 10757, {}},
                         {"saveDataSelectionPage", K::Title, 10752, {}},
                         {"savePFCEPage", K::Title, 10753, {}},
                         {"saveCompletePage", K::Title, 10754, {}},
                         {"saveMailStoreSelectionPage", K::Title, 24400, {}},
                         {"saveProfileSelectionInfoLb", K::Html, 24430, {}},
                         {"savePortableSelectionHeadlineLb", K::Caption, 24431, {}},
                         {"savePortableSelectionInfoLb", K::Html, 24432, {}},
                         {"saveTBPortableSearchPathEditBt", K::Caption, 24433, {}},
                         {"saveMailStoreSelectionInfoLb", K::Html, 24434, {}},
                     });
    // The mail store views take their twenty texts as one list, in field order.
    static const uint16_t viewTexts[] = {24020, 24021, 24022, 24023, 24024, 10088, 24465,
                                         24466, 24467, 24468, 24469, 1186,  1132,  1187,
                                         1188,  1189,  1192,  1195,  1194,  1204};
    // The views tell the texts apart by position alone. The ids are therefore not sorted, 1195
    // stands before 1194, and an id added or moved in the middle would shift the texts after it.
    QStringList texts;
    for (uint16_t id : viewTexts)
        texts << GetString(id);
    QWidget* main = MainWidget();
    // The views are sought below the main widget, not below the wizard, because this one pass
    // serves all three. The restore and viewer steps don't set these texts, and without a backup
    // wizard this point isn't reached.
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
    // The Title rows rely on the frame having been translated by the call above. As in the backup
    // wizard, the selection and completion pages repeat the id of their subtitle.
    ApplyAll(wizard, {
                         {"loadBackupSelectionPage", K::Title, 10801, {}},
                         {"loadCompletePage", K::Title, 10804, {}},
                         {"loadMailStoreSelectionPage", K::Title, 24400, {}},
                         {"loadDataSelectionPage", K::Title, 10802, {}},
                         {"loadDatafileSelectionInfoLb", K::Html, 24415, {}},
                     });
}

void TKVBTranslationManager::TranslateViewer()
{
    TTranslationManager::TranslateViewer();
    QWidget* main = MainWidget();
    // The return inside the general version ends that call alone, so the panel has to be tested
    // again here.
    if (!main || !FindComponent(main, QStringLiteral("viewerPanel")))
        return;
    // If the component is a page of a tab widget, SetCaption writes the text on its tab.
    ApplyAll(main, {{"viewerMailStoresTS", K::Caption, 1196, {}}});
}

void TKVBTranslationManager::TranslateOptionsForm()
{
    TTranslationManager::TranslateOptionsForm();
    // TBPortableTab is also the name that TTBOptionsManager::ShowPortableOptions passes to the
    // form as the initial tab, so a new name for the tab must be entered in both places. A null
    // form is handled by ApplyAll.
    ApplyAll(OptionsWidget(), {
                                  {"TBPortableTab", K::Caption, 24450, {}},
                                  {"TBPortableInfoLb", K::Html, 24451, {}},
                                  {"TBPortableAddBt", K::Caption, 1198, {}},
                                  {"TBPortableDeleteBt", K::Caption, 1111, {}},
                                  {"TBPortableTestBt", K::Caption, 1197, {}},
                              });
}
