#pragma once

#include <QDialog>
#include <QLabel>

class QComboBox;
class QMenu;
class QPainter;
class QAction;

// A picture that acts as a button: it swaps between its normal and its hot
// picture as the mouse enters and leaves, and a click emits Clicked.
class TPictureButton : public QLabel
{
    Q_OBJECT
public:
    TPictureButton(const QPixmap &ANormal, const QPixmap &AHot, QWidget *AParent = nullptr);
    void SetPictures(const QPixmap &ANormal, const QPixmap &AHot);
    bool IsHot() const { return FHot; }

signals:
    void Clicked();
    void HoverChanged(bool AInside);

protected:
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    QPixmap FNormal;
    QPixmap FHot_;
    bool FHot = false;
};

// Which kind of input a prototyped analysis is meant for.
class TProtoDataTypeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TProtoDataTypeDlg(QWidget *AParent = nullptr);
    QComboBox *DataTypeComboBox() const { return FComboBox; }
    TPictureButton *Image1() const { return FImage1; }

private:
    QComboBox *FComboBox;
    TPictureButton *FImage1;
};

// Draws one row of a menu in the main window's colours: the active colours
// when selected, else the header colours; a check mark at the left; a silver
// divider for "-"; otherwise the caption (or the action's, when the caption
// is blank) at (left + 18, top + 2) with "&" drawn as it is.
void DrawColoredMenuItem(QPainter &APainter, const QRect &ARect, bool ASelected, bool AChecked,
                         const QString &ACaption, const QString &AActionCaption);

// Gives AMenu (and its submenus) rows drawn by DrawColoredMenuItem, in the
// main window's header colours; frame, sizes and keys are the program's
// menu style.
void ApplyColoredMenuItems(QMenu *AMenu);
