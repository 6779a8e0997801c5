/*
 * Keeps the one answerer that engine code reaches through UserQuestions, and falls back to a
 * built-in one that declines every question while none is installed.
 */
#include "foundation/UserQuestions.h"

#include <atomic>

namespace {

class NobodyToAsk final : public IUserQuestions
{
public:
    TQuestionAnswer AskYesNo(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::Cancel; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool AWithCancel) override
    {
        return AWithCancel ? TQuestionAnswer::Cancel : TQuestionAnswer::No;
    }
};

NobodyToAsk DefaultQuestions;
std::atomic<IUserQuestions *> CurrentQuestions{nullptr};

} // namespace

IUserQuestions *SetUserQuestions(IUserQuestions *AQuestions)
{
    // One atomic step, so the caller gets exactly the answerer it replaced, or nullptr, and can
    // hand it back later.
    return CurrentQuestions.exchange(AQuestions);
}

IUserQuestions &UserQuestions()
{
    IUserQuestions *q = CurrentQuestions.load();
    return q ? *q : DefaultQuestions;
}
