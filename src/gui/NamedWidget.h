#pragma once

#include <QString>
#include <QWidget>

// A widget with the object name by which the translation table and the tests find it.
template <class TWidget>
TWidget* NewNamed(QWidget* parent, const char* name)
{
    auto* widget = new TWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
