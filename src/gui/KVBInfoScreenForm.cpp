#include "gui/KVBInfoScreenForm.h"

#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/Theme.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>

TKVBInfoScreenForm::TKVBInfoScreenForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KVBInfoScreenForm"));
    setFixedSize(420, 280);
    m_nameLb = new QLabel(this);
    m_nameLb->setObjectName(QStringLiteral("programNameLb"));
    m_nameLb->setGeometry(24, 18, 372, 30);
    // The colour is taken from the palette once, here; a later palette change does not alter it.
    m_nameLb->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: %1;")
                                .arg(KavorenTheme::Heading(palette()).name()));
    m_subtitleLb = new QLabel(this);
    m_subtitleLb->setObjectName(QStringLiteral("subtitleLb"));
    m_subtitleLb->setGeometry(24, 48, 372, 22);
    // The rows are 24 pixels apart and 22 high, which leaves a gap of 2.
    m_versionLb = AddRow("versionCapLb", "versionLb", 86);
    m_buildLb = AddRow("buildCapLb", "buildLb", 110);
    m_copyrightLb = AddRow("copyrightCapLb", "copyrightLb", 134);
    m_authorLb = AddRow("authorCapLb", "authorLb", 158);
    // The maker's own name, the same in every language.
    m_copyrightLb->setText(QStringLiteral("\u00a9 Dunmarel Software"));
    m_authorLb->setText(QStringLiteral("Dunmarel Software"));
    m_trademarkLb = new QLabel(this);
    m_trademarkLb->setObjectName(QStringLiteral("trademarkLb"));
    m_trademarkLb->setGeometry(24, 190, 372, 40);
    m_trademarkLb->setWordWrap(true);
    m_trademarkLb->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                                     .arg(KavorenTheme::Muted(palette()).name()));
    auto* ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("okBt"));
    ok->setText(GetString(sidOK));
    // Ends at 316 + 80 = 396, the same right edge as the labels with 24 + 372.
    ok->setGeometry(316, 240, 80, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// The form owns both labels. The caption gets no text here and is not returned, so it can be found
// only by its object name.
QLabel* TKVBInfoScreenForm::AddRow(const char* captionName, const char* valueName, int y)
{
    auto* caption = new QLabel(this);
    caption->setObjectName(QString::fromLatin1(captionName));
    caption->setGeometry(24, y, 110, 22);
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(valueName));
    value->setGeometry(140, y, 256, 22);
    // Lets the user mark and copy a value with the mouse, such as the version.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return value;
}

void TKVBInfoScreenForm::SetProgramInfo(const QString& name, const TVersion& version,
                                        const QDateTime& fileDate)
{
    m_nameLb->setText(name);
    setWindowTitle(name);
    m_versionLb->setText(version.ToString());
    // An invalid date empties the line; a valid one follows the default locale.
    m_buildLb->setText(fileDate.isValid() ? QLocale().toString(fileDate, QLocale::ShortFormat)
                                          : QString());
}

void TKVBInfoScreenForm::SetExtraLines(const QString& subtitle, const QString& trademark)
{
    m_subtitleLb->setText(subtitle);
    m_trademarkLb->setText(trademark);
}

// Returns only after the window has been closed, and drops the result.
void TKVBInfoScreenForm::ShowModal()
{
    exec();
}
