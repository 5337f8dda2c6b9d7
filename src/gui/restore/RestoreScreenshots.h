#pragma once

#include <QString>

class QWidget;
class TBackupAppManager;

// Development aid: pictures of every page of the restore wizard, the first backup of the
// default folder restored into the first profile, the stores in different modes. Nothing is
// restored: the pictures stop before Finish.
void SaveRestoreWizardScreenshots(const QString& folder, TBackupAppManager& manager,
                                  QWidget& window);
