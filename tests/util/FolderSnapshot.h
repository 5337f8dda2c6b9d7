#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The bytes of a file, or "<missing>".
QByteArray FileBytes(const QString& path);
// Every file and folder below folder, hidden ones too: files with their bytes, folders as
// "name/" with none. Two snapshots compare equal when nothing below the folder changed.
QMap<QString, QByteArray> Snapshot(const QString& folder);
