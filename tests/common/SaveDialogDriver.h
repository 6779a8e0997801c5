#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers the program's real save dialogs and message boxes as a user would,
// while it lives: each save dialog gets the next name of Typed in its file name
// box and is accepted (Cancel once Typed is used up); each message box has its
// text kept in Boxes and gets BoxAnswer.
class TSaveDialogDriver
{
public:
    explicit TSaveDialogDriver(QStringList ATyped) : Typed(std::move(ATyped))
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Answer(); });
        FTimer.start();
    }
    QStringList Typed;
    QStringList Boxes;
    // The folder each save dialog showed on opening, and the name in its box.
    QStringList Started;
    int Dialogs = 0;
    QMessageBox::StandardButton BoxAnswer = QMessageBox::Yes;

private:
    void Answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Boxes << box->text();
            QAbstractButton *button = box->button(BoxAnswer);
            if (!button)
                button = box->escapeButton() ? box->escapeButton() : box->defaultButton();
            if (button)
                button->click();
            else
                box->reject();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (dialog->property("answered").toBool())
                return;
            // A user types once the folder is shown: the dialog selects the
            // proposed file only when its folder has been read.
            const int seen = dialog->property("seen").toInt() + 1;
            dialog->setProperty("seen", seen);
            if (seen < 25)
                return;
            dialog->setProperty("answered", true);
            ++Dialogs;
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            Started << dialog->directory().absolutePath() + QLatin1Char('|') +
                           (edit ? edit->text() : QString());
            if (Typed.isEmpty() || !edit) {
                dialog->reject();
                return;
            }
            edit->setText(Typed.takeFirst());
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            // Accepting may open a question inside it; the timer answers that too.
            QTimer::singleShot(0, dialog, [dialog, save] {
                if (save && save->isEnabled())
                    save->click();
                else
                    QMetaObject::invokeMethod(dialog, "accept");
                dialog->setProperty("answered", false);
            });
        }
    }
    QTimer FTimer;
};
