#pragma once

#include "foundation/ErrorMessages.h"
#include "foundation/UserQuestions.h"

#include <QMessageBox>
#include <functional>

class QWidget;

// Opens the help topic of a context number; the help system registers it.
using THelpContextHandler = std::function<void(int AHelpContext)>;
void SetHelpContextHandler(THelpContextHandler AHandler);
// Opens the topic of AHelpContext through that handler, for windows that sit
// below the help system; false when none is registered.
bool OpenHelpContext(int AHelpContext);

// A message dialog of the platform's standard kind with a check box under its
// text ("do not ask again"). Shown modally; returns the button pressed
// (QMessageBox::StandardButton) and leaves the box's final state in AChecked.
// A positive AHelpContext adds a Help button that opens that topic.
int MessageDlgWithCheckBox(QWidget *AOwner, const QString &AMessage, const QString &ACaption,
                           const QString &ACheckCaption, bool &AChecked, QMessageBox::Icon ADlgType,
                           QMessageBox::StandardButtons AButtons, int AHelpContext = 0);

// Real message boxes behind the error routines and the questions engines ask.
class TMessageBoxSink : public IMessageSink, public IUserQuestions
{
public:
    void ShowWarning(const QString &AMessage, int AHelpContext) override;
    void ShowError(const QString &AMessage, int AHelpContext) override;
    void ShowInformation(const QString &ACaption, const QString &AMessage) override;
    TQuestionAnswer AskYesNo(const QString &AMessage) override;
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override;
    TQuestionAnswer AskYesNoCancelCaptioned(const QString &AMessage,
                                            const QString &ACaption) override;
    TQuestionAnswer AskYesNoCaptioned(const QString &AMessage, const QString &ACaption) override;
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &ACaption,
                                    const QString &ACheckCaption, bool &AChecked,
                                    bool AWithCancel) override;
};

// Installs the message boxes, the questions and the progress windows for the
// whole program; the main program calls it once after creating the application.
void InstallFoundationWindows();
