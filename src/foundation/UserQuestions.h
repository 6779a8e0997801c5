#pragma once

#include <QString>

enum class TQuestionAnswer
{
    Yes,
    No,
    Cancel
};

// Questions that engine code puts to the user. The ui library installs real
// boxes; without them nobody can answer, so every question gets the answer
// that changes nothing (No, or Cancel where it is offered).
class IUserQuestions
{
public:
    virtual ~IUserQuestions() = default;
    virtual TQuestionAnswer AskYesNo(const QString &AMessage) = 0;
    virtual TQuestionAnswer AskYesNoCancel(const QString &AMessage) = 0;
    // A Yes/No question under its own caption; answerers that show no
    // caption may leave it to AskYesNo.
    virtual TQuestionAnswer AskYesNoCaptioned(const QString &AMessage, const QString &ACaption)
    {
        (void)ACaption;
        return AskYesNo(AMessage);
    }
    // The same with Cancel.
    virtual TQuestionAnswer AskYesNoCancelCaptioned(const QString &AMessage,
                                                    const QString &ACaption)
    {
        (void)ACaption;
        return AskYesNoCancel(AMessage);
    }
    // A question with a check box ("do not ask again"); AChecked is both the
    // box's first state and its final one.
    virtual TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &ACaption,
                                            const QString &ACheckCaption, bool &AChecked,
                                            bool AWithCancel) = 0;
};

// Installs the answerer (not owned) and returns the previous one; nullptr restores the default.
IUserQuestions *SetUserQuestions(IUserQuestions *AQuestions);
IUserQuestions &UserQuestions();
