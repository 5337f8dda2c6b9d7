/*
 * Creates the labels and rows of wizard pages as Qt widgets whose parent is the page, so they are
 * deleted with it. AddWizardPage has to come first: it installs the column layout to which
 * AddPageLabel appends. The object names given here are how a widget can be found again later.
 */
#include "gui/wizard/WizardPageBuilding.h"

#include "gui/wizard/DMWizard.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TDMWizardPage* AddWizardPage(TDMWizard* wizard, const char* name, int index, const QString& type,
                             const QString& help)
{
    auto* page = new TDMWizardPage(wizard, index);
    page->setObjectName(QString::fromLatin1(name));
    page->SetPageType(type);
    page->SetHelpURL(help);
    // The control's design-time subtitle is no text of this program: a page the translation
    // gives none shows none.
    page->SetSubTitle(QString());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 12);
    return page;
}

QLabel* AddPageLabel(QWidget* page, const char* name, bool html)
{
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    if (html)
        label->setTextFormat(Qt::RichText);
    // Needs a page that already has a layout; layout() is null on a bare widget.
    page->layout()->addWidget(label);
    return label;
}

QLabel* MakeHeading(QLabel* label)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Only the value label is returned; the caption is reached through its object name.
QLabel* AddValueRow(QFormLayout* form, QWidget* page, const char* captionName, const char* name)
{
    auto* caption = new QLabel(page);
    caption->setObjectName(QString::fromLatin1(captionName));
    auto* value = new QLabel(page);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, value);
    return value;
}
