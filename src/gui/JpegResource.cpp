/*
 * Insists on the JPG format and turns a failed load into an empty image.
 */
#include "gui/JpegResource.h"

QImage LoadJpegResource(const QString& name)
{
    QImage picture;
    if (!picture.load(QStringLiteral(":/pictures/") + name + QStringLiteral(".jpg"), "JPG"))
        return QImage();
    return picture;
}
