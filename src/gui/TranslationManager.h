#pragma once

#include "app/AppSubManagers.h"
#include "app/TranslationTable.h"

#include <QList>
#include <QString>
#include <cstdint>

class QObject;
class QWidget;

// Puts the string table's texts (app/TranslationTable.h) on the windows once, at start-up.
//
// Components of other layers take part through properties: a labelled box with a
// "LabelCaption" property receives "label" entries there; a wizard page with "Title" and
// "SubTitle" properties receives title entries; a wizard with "BackCaption", "CancelCaption",
// "NextCaption", "FinishCaption" and "HelpCaption" receives its button texts; a start button
// with "NormalPicture" and "OverPicture" receives its pictures.
class TTranslationManager : public IAppTranslationManager
{
public:
    using IAppTranslationManager::IAppTranslationManager;

    virtual void TranslateMainForm();
    virtual void TranslateBackupWizard();
    virtual void TranslateRestoreWizard();
    virtual void TranslateViewer();
    virtual void TranslateUpdatePanel();
    virtual void TranslateInfoScreen();
    virtual void TranslateOptionsForm();
    void TranslateAll() override;

    // Applies one entry below root; false when it was skipped.
    static bool Apply(QObject* root, const TTranslationEntry& entry);
    static QObject* FindComponent(QObject* root, const QString& name);

protected:
    // The windows are widgets that implement the application manager's form interfaces.
    QWidget* MainWidget() const;
    QWidget* OptionsWidget() const;
    QWidget* InfoWidget() const;
    QObject* Wizard(const char* name) const;
    QString AppName() const;
    void ApplyAll(QObject* root, const QList<TTranslationEntry>& entries);
    void TranslateWizardFrame(QObject* wizard, uint16_t titleId);
    // Windows placed by pixel: a component moved to the column its longer text needs.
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

// The translation manager for the application manager: the product's own for the product's
// manager, the common one otherwise. The program puts this into SubManagerFactories().
std::unique_ptr<IAppTranslationManager> MakeTranslationManager(TBackupAppManager* appManager);
