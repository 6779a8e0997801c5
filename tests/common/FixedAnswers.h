/*
 * Stands in for the user in tests: creating the object installs it as the receiver of questions,
 * and destroying it puts the former receiver back. The captioned and check box forms all end in
 * one of the plain ones, so each question is recorded once in Asked.
 */
#pragma once

#include "foundation/UserQuestions.h"

#include <QString>
#include <QStringList>

// Answers every question with Answer and keeps the texts asked, while it lives.
class TFixedAnswers : public IUserQuestions
{
public:
    explicit TFixedAnswers(TQuestionAnswer AAnswer = TQuestionAnswer::Yes)
        : Answer(AAnswer), FPrevious(SetUserQuestions(this))
    {
    }
    // Nested objects must end in reverse order of creation, or a receiver already gone could be
    // reinstalled.
    ~TFixedAnswers() override { SetUserQuestions(FPrevious); }
    TFixedAnswers(const TFixedAnswers &) = delete;
    TFixedAnswers &operator=(const TFixedAnswers &) = delete;

    TQuestionAnswer AskYesNo(const QString &AMessage) override
    {
        Asked << AMessage;
        return Answer;
    }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return AskYesNo(AMessage); }
    TQuestionAnswer AskYesNoCaptioned(const QString &AMessage, const QString &ACaption) override
    {
        Captions << ACaption;
        return AskYesNo(AMessage);
    }
    TQuestionAnswer AskYesNoCancelCaptioned(const QString &AMessage,
                                            const QString &ACaption) override
    {
        Captions << ACaption;
        return AskYesNo(AMessage);
    }
    // The two extra texts are not kept, and the bool passed by reference stays as the caller set
    // it.
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &,
                                    bool &, bool) override
    {
        return AskYesNo(AMessage);
    }
    // May be changed between questions; the next one gets the new value.
    TQuestionAnswer Answer;
    QStringList Asked;
    // The captions of the questions asked under one.
    QStringList Captions;

private:
    IUserQuestions *FPrevious;
};
