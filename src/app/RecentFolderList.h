#pragma once

#include <QString>
#include <QStringList>

// The list of recently chosen folders behind a folder selection box. It is stored as one text
// value under the current user's key: the folders, newest first, each followed by "|".
class TRecentFolderList
{
public:
    int SaveRecentCount() const { return m_count; }
    QString SaveRecentRegKey() const { return m_key; }
    QString SaveRecentRegValue() const { return m_value; }
    // Setting any of the three storage properties reloads the list.
    void SetSaveRecentCount(int count);
    void SetSaveRecentRegKey(const QString& key);
    void SetSaveRecentRegValue(const QString& value);

    // Reads the stored list; the first entry becomes the directory when there is one.
    void ReloadRecent();
    // Moves dir to the front (an entry differing only in letter case is replaced), keeps at
    // most SaveRecentCount entries and stores the list.
    void SetDirectory(const QString& dir);

    QString Directory() const { return m_directory; }
    QStringList Items() const { return m_items; }

    static QStringList Parse(const QString& stored);
    static QString Format(const QStringList& items);

private:
    bool CanStore() const;

    int m_count = 0;
    QString m_key;
    QString m_value;
    QString m_directory;
    QStringList m_items;
};
