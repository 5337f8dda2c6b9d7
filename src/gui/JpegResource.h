#pragma once

#include <QImage>
#include <QString>

// The JPEG picture of the program's resources ":/pictures/<name>.jpg"; an empty image when it
// is missing or not a valid picture.
QImage LoadJpegResource(const QString& name);
