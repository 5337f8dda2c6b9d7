#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// Which string-table text goes on which component of the windows. The GUI layer's translation
// manager puts them there once, at start-up; components are found by name (letter case
// ignored), and a component that is missing or of a class an entry does not fit is skipped.

// How a table entry's text is put on its component.
enum class TTranslationKind {
    Caption,         // text of a label, button, check box, radio button, group or tab page
    CaptionColon,    // the same with ":" appended
    CaptionCapColon, // first letter upper-cased and ":" appended
    Label,           // the caption label of a labelled edit or combo box
    LabelColon,      // that label with ":" appended
    Menu,            // text of a menu item (an action)
    Html,            // rich text of a label
    Title,           // title of a wizard page
    SubTitle,        // subtitle of a wizard page
    Fmt,             // caption formatted with the entry's arguments
};

// One entry: a component found by name in one window.
struct TTranslationEntry
{
    QString Component;
    TTranslationKind Kind = TTranslationKind::Caption;
    uint16_t Id = 0;
    QStringList Args; // for Fmt
};

// A button text of the wizard control, set through the property of that name.
struct TWizardButtonText
{
    const char* Property;
    uint16_t Id;
};

// A start button of the main page: caption and sub-caption, and the base name of its pictures
// in the program's resources.
struct TStartButtonText
{
    const char* Component;
    uint16_t Caption;
    uint16_t SubCaption;
    const char* Picture;
};

// Titles of the windows that are not found by a component name.
constexpr uint16_t kBackupWizardTitleId = 10750;
constexpr uint16_t kRestoreWizardTitleId = 10800;
constexpr uint16_t kOptionsFormTitleId = 1128;
// The viewer's line "<program name> <this text>".
constexpr uint16_t kViewerProgramVersionId = 1078;

// The entries every product has, window by window.
QList<TTranslationEntry> MainFormTexts();
QList<TTranslationEntry> BackupWizardTexts();
QList<TTranslationEntry> RestoreWizardTexts();
QList<TTranslationEntry> ViewerTexts();
QList<TTranslationEntry> UpdatePanelTexts();
// The update assistant's own texts, put on it when it is made.
QList<TTranslationEntry> UpdateAssistantFrameTexts();
QList<TTranslationEntry> InfoScreenTexts();
// appName is the mail client's name, which several options name.
QList<TTranslationEntry> OptionsFormTexts(const QString& appName);
QList<TWizardButtonText> WizardButtonTexts();

// This product's own entries, applied after the common ones of the same window.
QList<TStartButtonText> KVBStartButtonTexts();
QList<TTranslationEntry> KVBBackupWizardTexts();
QList<TTranslationEntry> KVBRestoreWizardTexts();
QList<TTranslationEntry> KVBViewerTexts();
QList<TTranslationEntry> KVBOptionsFormTexts();
// The twenty texts of the mail store views, in the order of their fields.
QList<uint16_t> KVBMailStoreViewTextIds();
