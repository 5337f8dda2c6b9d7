#pragma once

#include "categories/FirefoxBookmarks.h"

#include <QStringList>

// What the Firefox profile dialog decides, without its widgets: one row per backed-up profile,
// each choosing "no restoration" (item 0) or one existing profile (item i + 1 for existing
// profile i). Each existing profile receives at most one backed-up profile.
class TFirefoxProfileChoice
{
public:
    // Rows start on "no restoration", then take an existing profile of the same name, then the
    // previous map's choice where it names an item of the list.
    TFirefoxProfileChoice(const QStringList& backupNames, const QStringList& systemNames,
                          const TSmallIntArray& previousMap);

    int RowCount() const { return int(m_backupNames.size()); }
    QString BackupName(int row) const { return m_backupNames.at(row); }
    // The drop-down list of every row: the "no restoration" text, then the existing profiles.
    QStringList Items(const QString& noRestorationText) const;
    int Selected(int row) const { return m_selected.at(row); }
    // Selects item in row; any other row that had chosen the same existing profile falls back
    // to "no restoration".
    void Select(int row, int item);

    // For each row the existing profile's index, -1 for "no restoration".
    TSmallIntArray Map() const;
    bool AnyChosen() const;

private:
    QStringList m_backupNames;
    QStringList m_systemNames;
    QList<int> m_selected;
};
