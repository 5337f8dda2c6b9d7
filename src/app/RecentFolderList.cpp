/*
 * Keeps a most-recently-used folder list in memory and in one registry value. The setters each
 * reload, so the list stays empty until count, key and value name are all set. Reloading passes
 * the first entry through SetDirectory, which also trims the list and writes it back.
 */
#include "app/RecentFolderList.h"

#include "common/RegistryFunctions.h"

void TRecentFolderList::SetSaveRecentCount(int count)
{
    m_count = qMax(0, count);
    ReloadRecent();
}

void TRecentFolderList::SetSaveRecentRegKey(const QString& key)
{
    m_key = key;
    ReloadRecent();
}

void TRecentFolderList::SetSaveRecentRegValue(const QString& value)
{
    m_value = value;
    ReloadRecent();
}

bool TRecentFolderList::CanStore() const
{
    return m_count > 0 && !m_key.isEmpty() && !m_value.isEmpty();
}

QStringList TRecentFolderList::Parse(const QString& stored)
{
    // The text "A|B|" splits into "A", "B" and an empty piece after the last separator; skipping
    // empty parts drops that piece.
    return stored.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QString TRecentFolderList::Format(const QStringList& items)
{
    QString text;
    for (const QString& item : items)
        text += item + QLatin1Char('|');
    return text;
}

void TRecentFolderList::ReloadRecent()
{
    m_items.clear();
    m_directory.clear();
    if (CanStore()) {
        QString stored;
        ReadStringNoCreate(RootKey::CurrentUser, m_key, m_value, stored);
        m_items = Parse(stored);
    }
    if (!m_items.isEmpty())
        SetDirectory(m_items.first());
}

void TRecentFolderList::SetDirectory(const QString& chosen)
{
    // chosen may be an entry of the list itself, which the next lines remove.
    const QString dir = chosen;
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).compare(dir, Qt::CaseInsensitive) == 0)
            m_items.removeAt(i);
    }
    m_items.prepend(dir);
    if (m_items.size() > m_count)
        m_items = m_items.mid(0, m_count);
    if (CanStore())
        WriteString(RootKey::CurrentUser, m_key, m_value, Format(m_items));
    m_directory = dir;
}
