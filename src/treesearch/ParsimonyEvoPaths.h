#pragma once

#include <QString>
#include <functional>
#include <memory>

// The answer of the question asked when a site has more equally
// parsimonious paths than the limit: go on at the site (with a new limit),
// or keep what was found and go to the next site.
enum class TEvoPathsAnswer
{
    Continue,
    NextSite,
    None
};

// The window that asks it ("Current site has many possible evolutionary
// paths"); the ui library registers the real dialog.
class IEvoPathsPrompt
{
public:
    virtual ~IEvoPathsPrompt() = default;
    // Shows the question with the limit AMaxPaths; on Continue or NextSite,
    // ANewMax and AAskAgain hold the choices.
    virtual TEvoPathsAnswer Ask(int AMaxPaths, int &ANewMax, bool &AAskAgain) = 0;
};

using TEvoPathsPromptFactory = std::function<std::unique_ptr<IEvoPathsPrompt>()>;
// Without a registered factory nobody is asked and nothing changes.
void SetEvoPathsPromptFactory(TEvoPathsPromptFactory AFactory);
std::unique_ptr<IEvoPathsPrompt> NewEvoPathsPrompt();

// What the dialog decides, without the dialog: the limit edit, the "Ask
// again" box and the 30-second countdown that continues on its own.
class TEvoPathsDlgModel
{
public:
    static constexpr int CountdownSeconds = 30;

    void SetMaxPaths(int N);
    int MaxPaths() const { return FMaxPaths; }
    bool AskAgain() const { return FAskAgain; }
    int SecondsLeft() const { return FSecondsLeft; }
    QString LimitText() const { return FLimitText; }
    bool InvalidPathsShown() const { return FInvalidShown; }

    // A button: accepts ALimitText when it is a whole number (the answer is
    // then final), else shows "Invalid Number of Paths!" and answers None.
    TEvoPathsAnswer ContinueClicked(const QString &ALimitText, bool AAskAgain);
    TEvoPathsAnswer SkipClicked(const QString &ALimitText, bool AAskAgain);
    // One second of the countdown: None while it runs, then Continue with
    // the limit already held.
    TEvoPathsAnswer TimerTick(bool AAskAgain);

private:
    TEvoPathsAnswer Accept(const QString &ALimitText, bool AAskAgain, TEvoPathsAnswer AAnswer);

    int FMaxPaths = 0;
    bool FAskAgain = true;
    int FSecondsLeft = CountdownSeconds;
    QString FLimitText = QStringLiteral("1000");
    bool FInvalidShown = false;
};
