#pragma once

#include "app/AppSubManagers.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class QObject;
class QWidget;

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

// One entry: a component found by name (letter case ignored) in one window.
struct TTranslationEntry
{
    QString Component;
    TTranslationKind Kind = TTranslationKind::Caption;
    uint16_t Id = 0;
    QStringList Args; // for Fmt
};

// Puts the string table's texts on the windows once, at start-up. A component that is missing,
// or of a class the entry does not fit, is skipped.
//
// Components of other layers take part through properties: a labelled box with a
// "LabelCaption" property receives "label" entries there; a wizard page with "Title" and
// "SubTitle" properties receives title entries; a wizard with "BackCaption", "CancelCaption",
// "NextCaption", "FinishCaption" and "HelpCaption" receives its button texts; a start button
// with "NormalPicture" and "OverPicture" receives its pictures.
class TTranslationManager : public TBackupAppSubManager
{
public:
    using TBackupAppSubManager::TBackupAppSubManager;

    virtual void TranslateMainForm();
    virtual void TranslateBackupWizard();
    virtual void TranslateRestoreWizard();
    virtual void TranslateViewer();
    virtual void TranslateUpdatePanel();
    virtual void TranslateInfoScreen();
    virtual void TranslateOptionsForm();
    virtual void TranslateAll();

    // Applies one entry below root; false when it was skipped.
    static bool Apply(QObject* root, const TTranslationEntry& entry);
    static QObject* FindComponent(QObject* root, const QString& name);

protected:
    QWidget* MainWidget() const;
    QWidget* OptionsWidget() const;
    QWidget* InfoWidget() const;
    QObject* Wizard(const char* name) const;
    QString AppName() const;
    void ApplyAll(QObject* root, const QList<TTranslationEntry>& entries);
    void TranslateWizardFrame(QObject* wizard, uint16_t titleId);
    static void MoveX(QObject* root, const char* name, int x);
};

// The product's own entries on top of the common ones.
class TKVBTranslationManager : public TTranslationManager
{
public:
    using TTranslationManager::TTranslationManager;

    void TranslateMainForm() override;
    void TranslateBackupWizard() override;
    void TranslateRestoreWizard() override;
    void TranslateViewer() override;
    void TranslateOptionsForm() override;
};
