#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QWidget;
class TDMWizard;
class TDMWizardPage;

// The pieces the wizards' pages are built of.

// A page of wizard at index with a column layout and no subtitle; the managers find it by type.
TDMWizardPage* AddWizardPage(TDMWizard* wizard, const char* name, int index, const QString& type,
                             const QString& help);
// A word-wrapping label added to the page's column.
QLabel* AddPageLabel(QWidget* page, const char* name, bool html = false);
QLabel* MakeHeading(QLabel* label);
// A caption and a selectable value in a row of form.
QLabel* AddValueRow(QFormLayout* form, QWidget* page, const char* captionName, const char* name);
