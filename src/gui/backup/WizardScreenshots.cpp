#include "gui/backup/WizardScreenshots.h"

#include "app/AppManager.h"
#include "gui/backup/BackupManager.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace {

// The complete page while the backup runs: the picture is taken when the bar passes the
// middle, with finished, active and waiting categories. It is taken from the bar's own signal:
// a small backup ends, and the wizard closes, between two turns of the event loop.
void ShootRunningBackup(TBackupManager& backup, const QString& folder, QWidget& window)
{
    QProgressBar* bar = backup.Pages().ProgressBar;
    bool shot = false;
    const QMetaObject::Connection connection =
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
            if (shot || value < 40)
                return;
            shot = true;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            window.grab().save(folder +
                               QStringLiteral("/backup-manual-5-saveCompletePage-running.png"));
        });
    backup.BackupWizard()->FinishButton()->click();
    while (backup.IsWorking())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(connection);
    QApplication::processEvents();
}

} // namespace

void SaveBackupWizardScreenshots(const QString& folder, TBackupAppManager& manager,
                                 QWidget& window)
{
    auto* backup = dynamic_cast<TBackupManager*>(manager.BackupManager.get());
    if (!backup)
        return;
    TDMWizard* wizard = backup->BackupWizard();
    auto shoot = [&](const QString& mode) {
        // A page shown for the first time may still have its layout request queued.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const TDMWizardPage* page = wizard->ActivePage();
        window.grab().save(folder + QStringLiteral("/backup-%1-%2-%3.png")
                                        .arg(mode)
                                        .arg(page->WizardIndex())
                                        .arg(page->objectName()));
    };
    // Each mode from its start button, through its pages with Next as the user goes.
    for (const auto& [button, mode] : {std::pair{TMainButton::AutoBackup, QStringLiteral("params")},
                                       std::pair{TMainButton::Backup, QStringLiteral("manual")}}) {
        manager.MainButtonClick(button);
        if (!backup->WizardActive)
            continue;
        for (int guard = 0; guard < 8; ++guard) {
            // The first store rolled out, so that its accounts and folder tree show.
            const auto stores = wizard->ActivePage()->findChildren<TTBMailStoreFolderView*>();
            if (!stores.isEmpty())
                stores.first()->SetExpanded(true);
            shoot(mode);
            const TDMWizardPage* before = wizard->ActivePage();
            if (!wizard->NextButton()->isVisible())
                break;
            wizard->GoNext();
            if (wizard->ActivePage() == before)
                break;
        }
        if (mode == QStringLiteral("manual") && backup->IsCurrentPage(QStringLiteral("CompletePage")))
            ShootRunningBackup(*backup, folder, window);
        manager.ShowMainPage();
    }
}
