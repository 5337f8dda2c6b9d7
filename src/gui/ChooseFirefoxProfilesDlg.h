#pragma once

#include "categories/FirefoxProfileChoice.h"

#include <QDialog>
#include <QList>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

// Lets the user choose, per backed-up Firefox profile, the existing profile its bookmarks go
// into. The choices themselves live in TFirefoxProfileChoice.
class TChooseFirefoxProfilesDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TChooseFirefoxProfilesDlg(QWidget* parent = nullptr);
    ~TChooseFirefoxProfilesDlg() override;

    // Shows the dialog; on OK map holds one element per backed-up profile (the existing
    // profile's index or -1) and the result is true; on Cancel map is unchanged.
    bool ChooseProfiles(const QStringList& backupNames, const QStringList& systemNames,
                        TSmallIntArray& map);
    bool AnyChosen = false;

    // The rows' drop-down lists (for tests); valid while the dialog has rows.
    const QList<QComboBox*>& RowLists() const { return m_lists; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

signals:
    // Emitted once the rows are built, before the dialog runs (tests answer it from here).
    void RowsReady();

private:
    void BuildRows();
    void ShowChoice();

    std::unique_ptr<TFirefoxProfileChoice> m_choice;
    QLabel* m_info = nullptr;
    QLabel* m_backupCaption = nullptr;
    QLabel* m_systemCaption = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QLabel*> m_labels;
    QList<QComboBox*> m_lists;
    bool m_updating = false;
};
