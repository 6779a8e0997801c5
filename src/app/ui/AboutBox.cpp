/*
 * Builds the about box at a fixed size and runs the mode switch behind its corner picture. A
 * double-click there is caught by eventFilter and goes to Image2DblClick, which asks for the
 * password while FSwitch is locked, asks for a mode, applies it and tells the owner's handler.
 * Both questions go through replaceable functions that the constructor sets.
 */
#include "app/ui/AboutBox.h"

#include "app/ui/PictureImages.h"
#include "foundation/VexaVersion.h"

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

TAboutBox::TAboutBox(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(325, 218);
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": About VEXA (Build#: ") +
                   BuildAndArchString() + QStringLiteral(")"));
    auto *image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(AboutBoxPicture());
    image1->setGeometry(0, 0, 325, 218);
    FVersionLabel =
        new QLabel(QStringLiteral("Version ") + MajorVersionString() + VersionSuffix(), this);
    FVersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    FVersionLabel->setStyleSheet(QStringLiteral("color: #808080;"));
    FVersionLabel->setGeometry(100, 100, 200, 24);
    FImage2 = new QLabel(this);
    FImage2->setObjectName(QStringLiteral("Image2"));
    FImage2->setPixmap(AboutCornerPicture());
    FImage2->setGeometry(325 - 98, 0, 98, 48);
    // A QLabel has no double-click signal, so the box watches the label's events itself.
    FImage2->installEventFilter(this);
    // A plain way out besides the title bar's close box.
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    ok->setGeometry(325 - 86, 218 - 36, 76, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    AskPassword = [this](QString &AAnswer) {
        bool ok = false;
        AAnswer =
            QInputDialog::getText(this, QStringLiteral("Authentication Needed"),
                                  QStringLiteral("Password"), QLineEdit::Password, QString(), &ok);
        return ok;
    };
    AskMode = [this]() {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pick a Mode"),
                        QStringLiteral("Which mode would you like?:"), QMessageBox::NoButton, this);
        // Kept in the order of ModeButtons, so that a button's index is the mode's.
        QList<QPushButton *> buttons;
        for (const char *caption : TAboutModeSwitch::ModeButtons)
            buttons << box.addButton(QString::fromLatin1(caption), QMessageBox::AcceptRole);
        // This hidden button serves as the escape button, so Escape and the title bar can close
        // the question. It is not in buttons, so closing gives index -1.
        box.addButton(QMessageBox::Close)->hide();
        box.exec();
        return int(buttons.indexOf(static_cast<QPushButton *>(box.clickedButton())));
    };
}

bool TAboutBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FImage2 && AEvent->type() == QEvent::MouseButtonDblClick) {
        Image2DblClick();
        return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

void TAboutBox::Image2DblClick()
{
    if (!FSwitch.Unlocked()) {
        QString answer;
        // A missing prompt, a cancelled one and a refused password all end here without a change.
        if (!AskPassword || !AskPassword(answer) || !FSwitch.TryPassword(answer))
            return;
    }
    // -1 stands for no choice and is passed on like a mode.
    const int mode = AskMode ? AskMode() : -1;
    TAboutModeSwitch::ApplyMode(mode);
    if (FOnModesChanged)
        FOnModesChanged();
    QApplication::processEvents();
}
