/*
 * Declares a folder chooser that stores its state in a TRecentFolderList and displays it in a
 * combo box. Setters that affect the list refill the box at once, while those for browsing only
 * store a value that the next Browse reads. A derived class puts a caption above the row through
 * the shared column layout. The settings are Qt properties, with the enums passed as plain int.
 */
#pragma once

#include "app/RecentFolderList.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QToolButton;

// A folder box that remembers the folders chosen last (shared through the settings store)
// and has a browse button beside it.
class TDMFolderSelectionComboBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int ButtonSpacing READ ButtonSpacing WRITE SetButtonSpacing)
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(int DefaultDir READ DefaultDir WRITE SetDefaultDir)
    Q_PROPERTY(int DirMode READ DirMode WRITE SetDirMode)
    Q_PROPERTY(QString DlgCaption READ DlgCaption WRITE SetDlgCaption)
    Q_PROPERTY(bool UseNewBt READ UseNewBt WRITE SetUseNewBt)
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(int SaveRecentCount READ SaveRecentCount WRITE SetSaveRecentCount)
    Q_PROPERTY(QString SaveRecentRegKey READ SaveRecentRegKey WRITE SetSaveRecentRegKey)
    Q_PROPERTY(QString SaveRecentRegValue READ SaveRecentRegValue WRITE SetSaveRecentRegValue)

public:
    // DefaultDir takes these values as int without a range check; one outside the list makes the
    // browse dialog start with an empty folder.
    enum TDefaultDir { ddDesktop, ddPersonal, ddFavorites, ddTemp, ddAppData, ddLocalAppData };
    // With dmShowRecent browsing starts in the current folder if it exists, with dmShowDefault in
    // the default folder.
    enum TDirMode { dmShowDefault, dmShowRecent };
    // A bit to be tested with &, so Options can hold several.
    enum TFolderSelectionOption { fsoNoEmptyFolderSelection = 1 };

    explicit TDMFolderSelectionComboBox(QWidget* parent = nullptr);

    int ButtonSpacing() const { return m_spacing; }
    void SetButtonSpacing(int spacing);
    // Read from the list, not from the combo box, so it is right even when no entry is selected.
    QString Directory() const { return m_list.Directory(); }
    // Also emits OnChange when called from code, if the text differs from the current folder.
    void SetDirectory(const QString& dir);
    int DefaultDir() const { return m_defaultDir; }
    void SetDefaultDir(int dir) { m_defaultDir = dir; }
    int DirMode() const { return m_dirMode; }
    void SetDirMode(int mode) { m_dirMode = mode; }
    QString DlgCaption() const { return m_dlgCaption; }
    void SetDlgCaption(const QString& caption) { m_dlgCaption = caption; }
    bool UseNewBt() const { return m_useNewBt; }
    void SetUseNewBt(bool use) { m_useNewBt = use; }
    int Options() const { return m_options; }
    void SetOptions(int options) { m_options = options; }
    int SaveRecentCount() const { return m_list.SaveRecentCount(); }
    void SetSaveRecentCount(int count);
    QString SaveRecentRegKey() const { return m_list.SaveRecentRegKey(); }
    void SetSaveRecentRegKey(const QString& key);
    QString SaveRecentRegValue() const { return m_list.SaveRecentRegValue(); }
    void SetSaveRecentRegValue(const QString& value);

    // Has the list read its entries again and then refills the box.
    void ReloadRecent();
    // Runs the browse button's dialog.
    void Browse();
    // The folder the browse dialog starts in.
    QString BrowseStartFolder() const;

    // For access to the control itself; entries added directly to it are lost at the next refill.
    QComboBox* ComboBox() const { return m_combo; }
    QToolButton* BrowseButton() const { return m_button; }

signals:
    // Follows a new folder text, whoever set it.
    void OnChange();
    // Follows a pick from the list or an accepted Browse, even if the folder stayed the same;
    // SetDirectory alone does not emit it.
    void OnSelect();

protected:
    // Protected so that a derived class can insert widgets above the row.
    QVBoxLayout* m_column = nullptr;

private:
    void Refresh();

    QHBoxLayout* m_row = nullptr;
    // Holds the current folder and the recent ones; the combo box is only a copy of it.
    TRecentFolderList m_list;
    QComboBox* m_combo = nullptr;
    QToolButton* m_button = nullptr;
    // The constructor applies this value to the row, so it is the initial gap in pixels.
    int m_spacing = 2;
    int m_defaultDir = ddPersonal;
    int m_dirMode = dmShowRecent;
    QString m_dlgCaption;
    bool m_useNewBt = true;
    int m_options = 0;
    // True while Refresh refills the box, so that the activation handler ignores anything sent
    // meanwhile.
    bool m_refreshing = false;
};

// The same with a caption label above the box.
class TDMLabeledFolderSelectionComboBox : public TDMFolderSelectionComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString LabelCaption READ LabelCaption WRITE SetLabelCaption)

public:
    explicit TDMLabeledFolderSelectionComboBox(QWidget* parent = nullptr);
    QString LabelCaption() const;
    void SetLabelCaption(const QString& caption);

private:
    // Owned by the widget as its Qt parent.
    QLabel* m_label = nullptr;
};
