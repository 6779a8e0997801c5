#pragma once

// A window of the alignment explorer for a test, with its boxes, questions
// and dialogs answered by the test.
#include "AlignGridTestSupport.h"

#include "../common/RecordingMessageSink.h"
#include "../foundation/ScopedConfigFolder.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "foundation/UserQuestions.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers Yes to every question unless told otherwise, and records them.
class TTestQuestions : public IUserQuestions
{
public:
    TTestQuestions() : FPrevious(SetUserQuestions(this)) {}
    ~TTestQuestions() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer Answer = TQuestionAnswer::Yes;
    // Answers for the next questions in turn, before Answer.
    QList<TQuestionAnswer> Answers;
    QStringList Asked;
    // Runs at each question, to look at the window while it is asked.
    std::function<void()> OnAsk;
    TQuestionAnswer AskYesNo(const QString &AMessage) override { return Record(AMessage); }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return Record(AMessage); }
    QStringList Captions; // of the captioned questions
    TQuestionAnswer AskYesNoCancelCaptioned(const QString &AMessage,
                                            const QString &ACaption) override
    {
        Captions << ACaption;
        return Record(AMessage);
    }
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &,
                                    bool &, bool) override
    {
        return Record(AMessage);
    }

private:
    TQuestionAnswer Record(const QString &AMessage)
    {
        Asked << AMessage;
        if (OnAsk)
            OnAsk();
        return Answers.isEmpty() ? Answer : Answers.takeFirst();
    }
    IUserQuestions *FPrevious;
};

QString WriteFile(const QTemporaryDir &ADir, const QString &AName, const QByteArray &ABytes)
{
    const QString path = ADir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return path;
}

QStringList Texts(const TAlignGrid &AGrid)
{
    QStringList texts;
    for (int i = 0; i < AGrid.NoOfSeqs(); ++i)
        texts << AGrid.SeqText(i);
    return texts;
}

// A window of its own for each test, with boxes and dialogs answered here.
struct TWindowFixture
{
    ScopedConfigFolder Folders;
    RecordingMessageSink Messages;
    TTestQuestions Questions;
    TTestDialogs Dialogs;
    TAlignEditMainForm *Form = nullptr;
    // The name the save dialog answers; empty for Cancel.
    QString SaveAs;
    TWindowFixture()
    {
        Form = GetAlignEditMainForm(false);
        Form->DnaGrid().Dialogs = &Dialogs;
        Form->ProteinGrid().Dialogs = &Dialogs;
        Form->ChooseDataType = [] { return 0; };
        Form->ChooseGeneticCode = [](QString &, QString &) { return false; };
        Form->ChooseSaveFile = [this](const TSaveFileRequest &) { return SaveAs; };
        Form->AskText = [](const QString &, const QString &, QString &) { return false; };
    }
    ~TWindowFixture()
    {
        Form->DnaGrid().IsModified = false;
        delete Form;
    }
};

} // namespace
