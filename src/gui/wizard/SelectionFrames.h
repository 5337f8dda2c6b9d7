#pragma once

#include "engine/ParameterFile.h"

#include <QList>
#include <QPair>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class TAppProfile;

enum TGlyphStatus { gsDefault, gsActive, gsFinished, gsDisabled };

// A label with a small picture before its text that tells whether its category waits, is being
// processed, is finished or takes no part. The pictures are drawn, so they are sharp at any
// pixel ratio and take their colours from the palette.
class TDMGlyphLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TDMGlyphLabel(QWidget* parent = nullptr);

    QString Caption() const { return m_text; }
    void SetCaption(const QString& text);
    TGlyphStatus GlyphStatus() const { return m_status; }
    void SetGlyphStatus(TGlyphStatus status);
    int GlyphSpacing = 5;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int GlyphSize() const;

    QString m_text;
    TGlyphStatus m_status = gsDefault;
};

// One line per category, addressed by the category's index in the profile.
class TStatusLabelFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusLabelFrame(QWidget* parent = nullptr);

    // Raise std::out_of_range ("Index Error") outside the label array.
    virtual TDMGlyphLabel* GetLabel(int index) const;
    virtual void SetLabel(int index, TDMGlyphLabel* label);
    virtual void RegisterLabels();
    virtual void TranslateTexts() {}

    void DisableAll();
    int Count() const { return int(m_labels.size()); }
    // Places the shown lines in columns, in category order.
    void Arrange();

protected:
    // Runs the creation steps; subclasses call it at the end of their constructor.
    void Initialize();

    QVector<TDMGlyphLabel*> m_labels;
    QGridLayout* m_grid = nullptr;
};

// The status lines of the mail client's 24 categories.
class TTBStatusLabelFrame : public TStatusLabelFrame
{
    Q_OBJECT

public:
    explicit TTBStatusLabelFrame(QWidget* parent = nullptr);
    void RegisterLabels() override;
    void TranslateTexts() override;
};

// One check box per category other than the mail folders, "All" and "None", and a hint line.
class TDataSelectionFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TDataSelectionFrame(QWidget* parent = nullptr);

    // Raise std::out_of_range ("Index Error") for an index without a box.
    virtual QCheckBox* GetCheckBox(int index) const;
    virtual void SetCheckBox(int index, QCheckBox* box);
    virtual bool IsCategoryChecked(int index) const;
    virtual void RegisterCheckBoxes();
    virtual void TranslateTexts();
    // Boxes of categories without data are greyed and cleared; the others ticked.
    virtual void ShowAvailability(TAppProfile* profile);
    // Ticks the boxes as flags says (a greyed box too). Returns true.
    virtual bool SetSelection(const TBoolArray& flags);

    int IndexOfCategory(int index) const;
    void RegisterCheckBox(int index, QCheckBox* box);
    // Fills boxes (indexed by category) with the registered boxes; grows it when needed.
    void GetCheckBoxArray(QVector<QCheckBox*>& boxes) const;

    QPushButton* SelectAllBt = nullptr;
    QPushButton* SelectNoneBt = nullptr;
    QLabel* InfoLb = nullptr;

signals:
    void Changed();

protected:
    void Initialize();
    void SelectClick(bool all);

    QList<QPair<int, QCheckBox*>> m_boxes;
};

// The mail client's categories in five groups.
class TTBDataSelection1Frame : public TDataSelectionFrame
{
    Q_OBJECT

public:
    explicit TTBDataSelection1Frame(QWidget* parent = nullptr);
    void RegisterCheckBoxes() override;
    void TranslateTexts() override;

private:
    struct Group
    {
        QLabel* Heading;
        uint16_t TextId;
    };
    QList<Group> m_groups;
};
