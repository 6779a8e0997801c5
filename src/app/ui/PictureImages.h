#pragma once

#include <QPixmap>
#include <QString>

// The pictures of the main window's toolbars, tray and dialogs, drawn here.
enum class TPictureLook
{
    Default,
    Hover,
    Gray
};

// Top toolbar (AWidth 78 or 72, 90 high): the image of the named popup.
QPixmap TopToolbarPicture(const QString &ACaption, int AWidth, TPictureLook ALook);
// Bottom toolbar buttons (72 x 80): BtBlue, BtRed and BtGray.
QPixmap BottomToolbarPicture(const QString &ACaption, TPictureLook ALook);
// RunModeImages (60 x 22): 0-2 the Analyze button not selected, hot and
// selected; 3-5 the same for Prototype.
QPixmap RunModePicture(int AIndex);
// A tray button picture (61 pixels wide): a small window with ACaption,
// the kind of window, written on it.
QPixmap TrayPicture(const QString &ACaption);
// The data tray's close-data button.
QPixmap CloseDataPicture();
// A dialog's image button (AWidth x 30) with its caption drawn on it,
// normal or highlighted.
QPixmap DialogButtonPicture(const QString &ACaption, int AWidth, bool AHot);
// The prototyper dialog's OK picture (115 x 30): 0 normal, 1 highlighted.
QPixmap OkButtonPicture(int AIndex);
// The about box's background (325 x 218) and its 98 x 48 corner picture.
QPixmap AboutBoxPicture();
QPixmap AboutCornerPicture();
