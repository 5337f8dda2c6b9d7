#pragma once

#include <QFile>

// Reads n bytes at offset of an open file in one call, without moving its position (a seek
// and a read are two). False when the file ends first or cannot be read.
bool ReadFileAt(QFile& file, quint64 offset, char* data, qint64 n);
