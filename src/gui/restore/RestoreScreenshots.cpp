#include "gui/restore/RestoreScreenshots.h"

#include "app/AppManager.h"
#include "gui/restore/RestoreManager.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

namespace {

// The first store replaces an existing one, the others become new stores where they can (not
// where the profile has their account already) and replace their own otherwise: the picture
// shows both kinds of target controls.
void ChooseModes(TTBMailStoreView& view)
{
    bool first = true;
    for (TTBMailStoreFolderView* store : view.StoreViews()) {
        const QList<TTBMailStoreRestoreType> modes = store->Choice().RestoreTypes();
        TTBMailStoreRestoreType wanted = msrtOverrideExistingStore;
        if (!first && modes.contains(msrtCreateNewStoreFolder))
            wanted = msrtCreateNewStoreFolder;
        const bool hasTarget = wanted == msrtCreateNewStoreFolder ||
                               !store->Choice().CandidateStores().isEmpty();
        if (modes.contains(wanted) && hasTarget)
            store->RestoreModeBox()->setCurrentIndex(int(modes.indexOf(wanted)));
        first = false;
    }
    if (!view.StoreViews().isEmpty())
        view.StoreViews().first()->SetExpanded(true);
}

} // namespace

void SaveRestoreWizardScreenshots(const QString& folder, TBackupAppManager& manager,
                                  QWidget& window)
{
    auto* restore = dynamic_cast<TTBRestoreManager*>(manager.RestoreManager.get());
    if (!restore)
        return;
    // The signature files' own dialog would wait for an answer: their folder stays as proposed.
    restore->ChooseSignatureFolder = [](QString&) { return true; };
    manager.MainButtonClick(TMainButton::Restore);
    if (!restore->WizardActive)
        return;
    TDMWizard* wizard = restore->RestoreWizard();
    for (int guard = 0; guard < 6; ++guard) {
        if (restore->IsCurrentPage(QStringLiteral("MailStoreSelection")))
            ChooseModes(*restore->Pages().MailStoreView);
        QApplication::processEvents();
        const TDMWizardPage* page = wizard->ActivePage();
        window.grab().save(folder + QStringLiteral("/restore-%1-%2.png")
                                        .arg(page->WizardIndex())
                                        .arg(page->objectName()));
        if (!wizard->NextButton()->isVisible())
            break;
        wizard->GoNext();
        if (wizard->ActivePage() == page)
            break;
    }
    manager.ShowMainPage();
}
