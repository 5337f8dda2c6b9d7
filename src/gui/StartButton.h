#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A large start button of the main page: a picture on the left, a caption and a smaller
// sub-caption beside it; the picture changes while the mouse is over the button.
class TKVBStartButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString SubCaption READ SubCaption WRITE SetSubCaption)
    Q_PROPERTY(QString NormalPicture READ NormalPicture WRITE SetNormalPicture)
    Q_PROPERTY(QString OverPicture READ OverPicture WRITE SetOverPicture)

public:
    explicit TKVBStartButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    QString SubCaption() const { return m_subCaption; }
    void SetSubCaption(const QString& subCaption);
    QString NormalPicture() const { return m_normalPath; }
    void SetNormalPicture(const QString& path);
    QString OverPicture() const { return m_overPath; }
    void SetOverPicture(const QString& path);

    bool IsMouseOver() const { return m_over; }
    // Room for the caption on one line and the sub-caption wrapped below it, never less
    // than the main page's card at the usual font.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont CaptionFont() const;

    QString m_subCaption;
    QString m_normalPath;
    QString m_overPath;
    QPixmap m_normal;
    QPixmap m_over_;
    bool m_over = false;
};
