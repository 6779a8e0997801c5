#pragma once

// Helpers shared by the result-presentation tests.

#include "../foundation/FoundationTestHelpers.h"
#include "../foundation/ScopedConfigFolder.h"

#include "foundation/MUserQuestions.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <ostream>

// Readable test failures for texts.
inline void PrintTo(const QString &AText, std::ostream *AOut) { *AOut << '"' << AText.toStdString() << '"'; }

// A private folder of its own with the template AName holding AText; the
// constants, citations and disclaimer still come from the bundle.
class TTemplateFolder
{
public:
    void Write(const QString &AName, const QString &AText)
    {
        const QString folder = Config.PrivateRoot() + QStringLiteral("Private/Templates/");
        QDir().mkpath(folder);
        QFile file(folder + AName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(AText.toUtf8());
    }
    ScopedConfigFolder Config;
};

// Answers every question with AAnswer and counts them.
class TFixedAnswers : public IUserQuestions
{
public:
    explicit TFixedAnswers(TQuestionAnswer AAnswer) : Answer(AAnswer), FPrevious(SetUserQuestions(this)) {}
    ~TFixedAnswers() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &AMessage) override
    {
        Asked << AMessage;
        return Answer;
    }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return AskYesNo(AMessage); }
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &, bool &, bool) override
    {
        return AskYesNo(AMessage);
    }
    TQuestionAnswer Answer;
    QStringList Asked;

private:
    IUserQuestions *FPrevious;
};
