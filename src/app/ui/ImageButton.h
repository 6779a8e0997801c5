#pragma once

#include <QPixmap>
#include <QPushButton>

// A dialog button shown as a picture that swaps to its hot picture while the
// mouse is over it. It stays a push button: it takes the focus, Space and
// Return press it, and it can be a dialog's default button.
class TImageButton : public QPushButton
{
    Q_OBJECT
public:
    // ACaption is the name screen readers and tests know it by; the picture
    // carries the words the user sees.
    TImageButton(const QString &ACaption, const QPixmap &ANormal, const QPixmap &AHot,
                 QWidget *AParent = nullptr);
    bool IsHot() const { return FHot; }
    QSize sizeHint() const override { return FNormal.size(); }

protected:
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QPixmap FNormal;
    QPixmap FHotPicture;
    bool FHot = false;
};

// A dialog's image button: ACaption drawn on a button picture AWidth x 30,
// highlighted while hot.
TImageButton *NewDialogImageButton(const QString &ACaption, int AWidth, QWidget *AParent);
