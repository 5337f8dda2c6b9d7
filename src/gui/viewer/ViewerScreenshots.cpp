/*
 * Brings up the viewer page, then turns to each of its tabs and saves a picture of the window. On
 * the tab that holds the CRC test's button, the test is run to its end first. Nothing is saved
 * when no backup could be opened.
 */
#include "gui/viewer/ViewerScreenshots.h"

#include "app/AppManager.h"
#include "gui/viewer/ViewerManager.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

void SaveViewerScreenshots(const QString& folder, TBackupAppManager& manager, QWidget& window)
{
    auto* viewer = dynamic_cast<TViewerManager*>(manager.ViewerManager.get());
    if (!viewer)
        return;
    manager.MainButtonClick(TMainButton::Viewer);
    if (!viewer->BackupReader())
        return;
    QTabWidget* tabs = viewer->PageControl;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        if (tabs->currentWidget()->isAncestorOf(viewer->RunCheckBt)) {
            viewer->RunCheckBt->click();
            while (viewer->TestRunning)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QApplication::processEvents();
        // Layout changes wait as posted events, so they are delivered now and the picture shows
        // the settled geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.grab().save(folder + QStringLiteral("/viewer-%1-%2.png")
                                        .arg(i)
                                        .arg(tabs->currentWidget()->objectName()));
    }
    manager.ShowMainPage();
}
