/*
 * Keeps the pairing of backed-up and existing profiles and turns it into the map that
 * TBCFirefoxBM::SetRestoreMap takes. The constructor's name match, the previous map and later
 * choices all go through Select, which keeps an existing profile from being taken twice.
 */
#include "categories/FirefoxProfileChoice.h"

TFirefoxProfileChoice::TFirefoxProfileChoice(const QStringList& backupNames,
                                             const QStringList& systemNames,
                                             const TSmallIntArray& previousMap)
    : m_backupNames(backupNames), m_systemNames(systemNames)
{
    m_selected.fill(0, backupNames.size());
    // From the last row up, so that where two rows carry the same name the first one keeps it.
    for (int row = RowCount() - 1; row >= 0; --row) {
        const int system = int(systemNames.indexOf(backupNames[row]));
        if (system >= 0)
            Select(row, system + 1);
    }
    // A previous choice wins over the name match.
    for (int row = int(qMin(qsizetype(RowCount()), previousMap.size())) - 1; row >= 0; --row) {
        const int chosen = previousMap[row];
        // A stored -1 is a choice as well and undoes a name match. An index beyond the current
        // list is ignored, leaving the name match in place.
        if (chosen >= -1 && chosen < systemNames.size())
            Select(row, chosen + 1);
    }
}

QStringList TFirefoxProfileChoice::Items(const QString& noRestorationText) const
{
    return QStringList{noRestorationText} + m_systemNames;
}

void TFirefoxProfileChoice::Select(int row, int item)
{
    if (row < 0 || row >= RowCount() || item < 0 || item > m_systemNames.size())
        return;
    m_selected[row] = item;
    // Several rows may stand on "no restoration", so only a real profile is taken away from other
    // rows.
    if (item == 0)
        return;
    for (int other = 0; other < RowCount(); ++other)
        if (other != row && m_selected[other] == item)
            m_selected[other] = 0;
}

TSmallIntArray TFirefoxProfileChoice::Map() const
{
    TSmallIntArray map;
    // Items {2, 0, 1} become the map {1, -1, 0}.
    for (int item : m_selected)
        map.append(qint16(item - 1));
    return map;
}

bool TFirefoxProfileChoice::AnyChosen() const
{
    return std::any_of(m_selected.begin(), m_selected.end(), [](int item) { return item > 0; });
}
