#pragma once

#include <QString>

class QWidget;
class TBackupAppManager;

// Development aid: pictures of every page of the backup wizard (both modes) in window, as the
// user sees them, into folder as "backup-<index>-<page>.png".
void SaveBackupWizardScreenshots(const QString& folder, TBackupAppManager& manager,
                                 QWidget& window);
