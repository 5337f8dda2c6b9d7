#pragma once

#include <QString>

class QWidget;
class TBackupAppManager;

// Development aid: pictures of the update panel as it opens and after a search that found a
// newer version. The answer is a sample put into the assistant; nothing is fetched.
void SaveUpdateScreenshots(const QString& folder, TBackupAppManager& manager, QWidget& window);
