/*
 * Shows modal message boxes and questions, and turns the buttons pressed into answers.
 * TMessageBoxSink serves the message and question interfaces, while MessageDlgWithCheckBox builds
 * the variant with a check box and is also behind AskWithCheckBox. Help buttons lead to one
 * handler shared by the whole program, which may be unset, so it is tested before each call.
 * InstallFoundationWindows puts the sink and the progress windows in place.
 */
#include "foundation/ui/MessageDialogs.h"

#include "foundation/VexaFormat.h"
#include "foundation/ui/PleaseWaitDlg.h"
#include "foundation/ui/RuntimeProgressDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>

namespace {

THelpContextHandler &HelpHandler()
{
    // A function-local static is constructed on first use, so registering a handler does not
    // depend on the order in which other globals are initialised.
    static THelpContextHandler handler;
    return handler;
}

QWidget *ActiveWindow()
{
    // This is null when no window of the program is active; the box then opens without a parent.
    return QApplication::activeWindow();
}

// Messages carry file names, file contents and server replies: shown as
// they are, never read as markup (which could load images or links).
void PlainText(QMessageBox &ABox)
{
    ABox.setTextFormat(Qt::PlainText);
}

// A box with [OK], or [OK, Help] for a positive help context.
void ShowBox(QMessageBox::Icon AIcon, const QString &ACaption, const QString &AMessage,
             int AHelpContext)
{
    QMessageBox box(AIcon, ACaption, AMessage, QMessageBox::Ok, ActiveWindow());
    PlainText(box);
    if (AHelpContext > 0)
        box.addButton(QMessageBox::Help);
    // Help closes this box for good before the topic opens; unlike MessageDlgWithCheckBox, it is
    // not shown again.
    if (box.exec() == QMessageBox::Help && HelpHandler())
        HelpHandler()(AHelpContext);
}

TQuestionAnswer ToAnswer(int AButton)
{
    switch (AButton) {
    case QMessageBox::Yes:
        return TQuestionAnswer::Yes;
    case QMessageBox::No:
        return TQuestionAnswer::No;
    // Any code other than Yes or No ends up as Cancel, so an unexpected result cannot pass for
    // consent.
    default:
        return TQuestionAnswer::Cancel;
    }
}

} // namespace

void SetHelpContextHandler(THelpContextHandler AHandler)
{
    // Replaces the earlier handler; an empty function unregisters it, after which OpenHelpContext
    // returns false.
    HelpHandler() = std::move(AHandler);
}

bool OpenHelpContext(int AHelpContext)
{
    if (!HelpHandler())
        return false;
    HelpHandler()(AHelpContext);
    return true;
}

int MessageDlgWithCheckBox(QWidget *AOwner, const QString &AMessage, const QString &ACaption,
                           const QString &ACheckCaption, bool &AChecked, QMessageBox::Icon ADlgType,
                           QMessageBox::StandardButtons AButtons, int AHelpContext)
{
    QMessageBox box(ADlgType, ACaption, AMessage, AButtons, AOwner);
    PlainText(box);
    if (AHelpContext > 0)
        box.addButton(QMessageBox::Help);
    // The box goes on its own row under the message text, above the buttons.
    auto *check = new QCheckBox(ACheckCaption, &box);
    check->setChecked(AChecked);
    box.setCheckBox(check);
    const int checkWidth = check->fontMetrics().horizontalAdvance(ACheckCaption) + 30;
    // A long caption would be cut short by the window manager: the box row
    // widens the box to the title as shown, with the program's name and the
    // title bar's buttons.
    const QString shownTitle =
        ACaption + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    QFont titleFont = box.font();
    titleFont.setBold(true); // title bars mostly show it bold
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(shownTitle) + 150;
    // With a check caption 200 pixels wide and a title 400 wide, checkWidth is 230 and titleWidth
    // 550, so the row becomes max(230, 450) = 450.
    check->setMinimumWidth(std::max(checkWidth, titleWidth - 100));
    box.setMinimumWidth(checkWidth + 100);
    int result = box.exec();
    // Pressing Help ends exec without answering the question, so the same box runs again, with its
    // tick kept, until another button is pressed.
    while (result == QMessageBox::Help) {
        if (HelpHandler())
            HelpHandler()(AHelpContext);
        result = box.exec();
    }
    // The tick must be read while the box still exists, as the check box is its child. It is
    // handed back whichever button ended the dialog, Cancel included.
    AChecked = check->isChecked();
    return result;
}

void TMessageBoxSink::ShowWarning(const QString &AMessage, int AHelpContext)
{
    ShowBox(QMessageBox::Warning, VexaCaption(QStringLiteral("Warning")), AMessage, AHelpContext);
}

void TMessageBoxSink::ShowError(const QString &AMessage, int AHelpContext)
{
    ShowBox(QMessageBox::Critical, VexaCaption(QStringLiteral("Error")), AMessage, AHelpContext);
}

void TMessageBoxSink::ShowInformation(const QString &ACaption, const QString &AMessage)
{
    // A help context of 0 leaves out the Help button.
    ShowBox(QMessageBox::Information, ACaption, AMessage, 0);
}

TQuestionAnswer TMessageBoxSink::AskYesNo(const QString &AMessage)
{
    return AskYesNoCaptioned(AMessage, QStringLiteral("Confirm"));
}

TQuestionAnswer TMessageBoxSink::AskYesNoCaptioned(const QString &AMessage, const QString &ACaption)
{
    QMessageBox box(QMessageBox::Question, VexaCaption(ACaption), AMessage,
                    QMessageBox::Yes | QMessageBox::No, ActiveWindow());
    PlainText(box);
    return ToAnswer(box.exec());
}

TQuestionAnswer TMessageBoxSink::AskYesNoCancel(const QString &AMessage)
{
    return AskYesNoCancelCaptioned(AMessage, QStringLiteral("Confirm"));
}

TQuestionAnswer TMessageBoxSink::AskYesNoCancelCaptioned(const QString &AMessage,
                                                         const QString &ACaption)
{
    QMessageBox box(QMessageBox::Question, VexaCaption(ACaption), AMessage,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, ActiveWindow());
    PlainText(box);
    return ToAnswer(box.exec());
}

TQuestionAnswer TMessageBoxSink::AskWithCheckBox(const QString &AMessage, const QString &ACaption,
                                                 const QString &ACheckCaption, bool &AChecked,
                                                 bool AWithCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (AWithCancel)
        buttons |= QMessageBox::Cancel;
    // No help context is passed, so the default of 0 applies and the box has no Help button.
    return ToAnswer(MessageDlgWithCheckBox(ActiveWindow(), AMessage, ACaption, ACheckCaption,
                                           AChecked, QMessageBox::Question, buttons));
}

void InstallFoundationWindows()
{
    // The object is static because its address is handed out below and has to stay valid after
    // this function returns.
    static TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    SetUserQuestions(&boxes);
    InstallRuntimeProgressWindow();
    InstallPleaseWaitWindow();
}
