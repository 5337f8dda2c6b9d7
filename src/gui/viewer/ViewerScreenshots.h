#pragma once

#include <QString>

class QWidget;
class TBackupAppManager;

// Development aid: pictures of every tab of the viewer on the first backup of the default
// folder, the CRC test's tab after the test has run.
void SaveViewerScreenshots(const QString& folder, TBackupAppManager& manager, QWidget& window);
