#pragma once

#include "app/AppForms.h"

#include <QDialog>

class QLabel;

// The about box: program name and subtitle, version, build date, copyright, author and the
// mail client's trademark notice.
class TKVBInfoScreenForm : public QDialog, public IInfoScreen
{
    Q_OBJECT

public:
    explicit TKVBInfoScreenForm(QWidget* parent = nullptr);

    void SetProgramInfo(const QString& name, const TVersion& version,
                        const QDateTime& fileDate) override;
    void SetExtraLines(const QString& subtitle, const QString& trademark) override;
    void ShowModal() override;

private:
    QLabel* AddRow(const char* captionName, const char* valueName, int y);

    QLabel* m_nameLb = nullptr;
    QLabel* m_subtitleLb = nullptr;
    QLabel* m_versionLb = nullptr;
    QLabel* m_buildLb = nullptr;
    QLabel* m_copyrightLb = nullptr;
    QLabel* m_authorLb = nullptr;
    QLabel* m_trademarkLb = nullptr;
};
