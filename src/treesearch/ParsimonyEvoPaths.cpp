/*
 * Keeps the registered maker of the question window and the decisions behind that window. Both
 * buttons go through one check, which either stores the typed limit and passes the button's answer
 * on, or keeps the old limit and answers None. The countdown bypasses that check and continues
 * with the limit already stored.
 */
#include "treesearch/ParsimonyEvoPaths.h"

namespace {

TEvoPathsPromptFactory &Factory()
{
    // Built on the first call, so a registration made during static initialisation elsewhere still
    // finds a constructed object.
    static TEvoPathsPromptFactory factory;
    return factory;
}

} // namespace

void SetEvoPathsPromptFactory(TEvoPathsPromptFactory AFactory)
{
    Factory() = std::move(AFactory);
}

std::unique_ptr<IEvoPathsPrompt> NewEvoPathsPrompt()
{
    return Factory() ? Factory()() : nullptr;
}

void TEvoPathsDlgModel::SetMaxPaths(int N)
{
    FMaxPaths = N;
    FLimitText = QString::number(N);
}

TEvoPathsAnswer TEvoPathsDlgModel::Accept(const QString &ALimitText, bool AAskAgain,
                                          TEvoPathsAnswer AAnswer)
{
    bool ok = false;
    const int value = ALimitText.trimmed().toInt(&ok);
    if (!ok) {
        FInvalidShown = true;
        return TEvoPathsAnswer::None;
    }
    FMaxPaths = value;
    FLimitText = ALimitText;
    FInvalidShown = false;
    FAskAgain = AAskAgain;
    return AAnswer;
}

TEvoPathsAnswer TEvoPathsDlgModel::ContinueClicked(const QString &ALimitText, bool AAskAgain)
{
    return Accept(ALimitText, AAskAgain, TEvoPathsAnswer::Continue);
}

TEvoPathsAnswer TEvoPathsDlgModel::SkipClicked(const QString &ALimitText, bool AAskAgain)
{
    return Accept(ALimitText, AAskAgain, TEvoPathsAnswer::NextSite);
}

TEvoPathsAnswer TEvoPathsDlgModel::TimerTick(bool AAskAgain)
{
    // From 30, thirty ticks answer None and bring the count to 0; the next one answers Continue.
    if (FSecondsLeft >= 1) {
        --FSecondsLeft;
        return TEvoPathsAnswer::None;
    }
    FAskAgain = AAskAgain;
    return TEvoPathsAnswer::Continue;
}
