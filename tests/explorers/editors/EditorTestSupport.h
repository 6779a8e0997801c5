/*
 * Replaces the program's question handler for as long as an object of the class lives. Every kind
 * of question ends in one helper, which records the text and hands out the next queued answer, or
 * a refusal if none is left. The constructor installs the object and the destructor puts the
 * previous handler back, so nested objects must end in reverse order.
 */
#pragma once

#include "foundation/UserQuestions.h"

#include <QStringList>
#include <deque>

// Answers the questions the editor windows ask from a script, and records them.
class TScriptedAnswers : public IUserQuestions
{
public:
    TScriptedAnswers() : FPrevious(SetUserQuestions(this)) {}
    ~TScriptedAnswers() override { SetUserQuestions(FPrevious); }
    // A copy's destructor would restore the previous handler while the original is still in use.
    TScriptedAnswers(const TScriptedAnswers &) = delete;
    TScriptedAnswers &operator=(const TScriptedAnswers &) = delete;

    std::deque<TQuestionAnswer> Answers;
    QStringList Asked;

    TQuestionAnswer AskYesNo(const QString &AMessage) override
    {
        return Next(AMessage, TQuestionAnswer::No);
    }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override
    {
        return Next(AMessage, TQuestionAnswer::Cancel);
    }
    // The check box value is left as the caller set it.
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &,
                                    bool &, bool) override
    {
        return Next(AMessage, TQuestionAnswer::No);
    }

private:
    TQuestionAnswer Next(const QString &AMessage, TQuestionAnswer ADefault)
    {
        Asked << AMessage;
        // An unplanned question does not fail by itself; it gets No or Cancel and can be found in
        // Asked.
        if (Answers.empty())
            return ADefault;
        const TQuestionAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    IUserQuestions *FPrevious;
};
