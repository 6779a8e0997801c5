/*
 * Lets a test run the launchers without windows and read afterwards what they asked, showed and
 * produced. The classes for preferences, presenters, messages and open data put themselves into a
 * program-wide slot when built and put the former occupant back when destroyed, so nested objects
 * have to go in reverse order. A test builds them, starts a launcher, and calls WaitForRuns, which
 * handles events until no run is alive. They must outlast the runs, which reach them through plain
 * pointers.
 */
#pragma once

#include "QtPrinters.h"

// Headless runs of the launchers: the preferences dialog's rows answered by
// a table of choices instead of a window, the result presenters, the
// questions and the message boxes recorded.

#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "divtime/CorrelationTest.h"
#include "foundation/ErrorMessages.h"
#include "foundation/UserQuestions.h"
#include "launch/AnalysisPrefModel.h"
#include "launch/run/ResultPresenters.h"
#include "launch/run/RunMarkers.h"
#include "launch/run/ThreadTerminators.h"
#include "likelihood/EpThread.h"
#include "treesearch/TreeSearchThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// The directory is a string literal defined by the build, joined with the slash at compile time;
// AName is relative to it.
inline QString RunTestData(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + AName;
}

// The preferences rows of the dialog's model, with the user's picks given
// as (row, value) pairs; Cancel closes it as the Cancel button does.
class THeadlessPrefs : public IAnalysisPrefs
{
public:
    // The model lives in this object, so its rows keep their state from one showing to the next
    // within a test.
    THeadlessPrefs() { FPrevious = SetAnalysisPrefs(this); }
    ~THeadlessPrefs() override { SetAnalysisPrefs(FPrevious); }

    // Applied in this order at each showing, after the model is activated. The order matters where
    // one row decides what another offers.
    std::vector<std::pair<QString, QString>> Choices;
    bool Cancel = false;
    // Counts cancelled and refused showings too, so zero means that the launcher never asked.
    int Showings = 0;
    // Collects the refused rows and the text from Accept. It is never cleared here, so a text left
    // by one showing makes the next one fail as well unless the test empties it.
    QString AcceptMessage;
    TAnalysisPrefModel Model;

    void SetNoOfTaxa(int) override {}
    // The model keeps the caller's pointer to the request, which therefore has to live as long as
    // the model uses it.
    void SetOperation(TDistTreeDlgOption AOperation, const TProcessPack *ARequest) override
    {
        Model.AnalysisKind = AOperation;
        Model.ProcessPack = ARequest;
    }
    void SetIsNuc(bool AValue) override { Model.SetIsNucleotide(AValue); }
    void SetIsCoding(bool AValue) override { Model.SetContainsCodingNuc(AValue); }
    void SetIsDist(bool AValue) override { Model.SetIsDistanceData(AValue); }
    void SetHasGroups(bool AValue) override { Model.SetHasGroups(AValue); }
    void SetHasSiteLabels(bool AValue) override { Model.SetHasSiteLabels(AValue); }
    void AddSiteLabel(QChar ALabel) override { Model.AddSiteLabel(ALabel); }
    bool IsLabelChecked(QChar ALabel) const override { return Model.IsSiteLabelChecked(ALabel); }
    bool SelectedLabelsChosen() const override { return Model.GetLabelledSitesOnly(); }
    bool UnlabelledSitesChosen() const override { return Model.GetUnlabelledSitesOnly(); }
    void SetTaxaNames(const QStringList &ANames) override { Model.SetTaxaNames(ANames); }
    void GetRelativeRateTaxa(int &A, int &B, int &AOutgroup) const override
    {
        Model.GetTaxaTriplet(A, B, AOutgroup);
    }
    // Plays the user's part: activates the model, enters the choices, then cancels or accepts.
    // ResultOk is returned just when no row was refused and Accept had nothing to object, so a
    // misspelt row stops the run instead of letting it go on with defaults.
    int ShowModal() override
    {
        ++Showings;
        TAnalysisPrefEnvironment env;
        // A fixed number, so that rows depending on the processors behave alike on any machine.
        // The two run markers are read afresh, since they change as runs start and end.
        env.LogicalProcessors = 4;
        env.MultithreadedCalcIsRunning = RunMarkers().MultithreadedCalcIsRunning();
        env.NumSingleThreadedMLAnalyses = RunMarkers().NumSingleThreadedMLAnalyses();
        Model.Environment = env;
        Model.Activate();
        // A refused choice is noted as, for instance, "refused: Number of Threads=x; " and the
        // remaining ones are still tried, so one failure message can list several.
        for (const auto &[name, value] : Choices)
            if (!Model.ChangeRow(name, value))
                AcceptMessage += QStringLiteral("refused: ") + name + QStringLiteral("=") + value +
                                 QStringLiteral("; ");
        // Cancelling comes after the choices are entered, as with a user who changes rows and then
        // closes the window. Accept is not called.
        if (Cancel)
            return 2;
        AcceptMessage += Model.Accept();
        return AcceptMessage.isEmpty() ? ResultOk : 2;
    }
    // The outcome is dropped here; a test finds a refusal in AcceptMessage.
    void RunOkWithoutWaiting() override { ShowModal(); }
    QStringList GetAnalysisPrefsChosen() const override { return Model.GetAnalysisPrefsChosen(); }
    const TDistPack &DistPack() const override { return Model.DistPack(); }
    const TTreePack &TreePack() const override { return Model.TreePack(); }
    int GetNumThreads() const override { return Model.GetNumThreads(); }
    int GetMLInitialTreeMethod() const override { return Model.GetMLInitialTreeMethod(); }
    TClockLevel GetClockLevel() const override { return Model.GetClockLevel(); }
    int GetBootReps() const override { return Model.GetBootReps(); }
    double GetMaxRateRatio() const override { return Model.GetMaxRateRatio(); }
    double GetBLensFilter() const override { return Model.GetBLensFilter(); }
    bool IsCompleteDeletion() const override { return Model.IsCompleteDeletion(); }
    bool IsPartialDeletion() const override { return Model.IsPartialDeletion(); }
    bool IsPairwiseDeletion() const override { return Model.IsPairwiseDeletion(); }
    int GetSiteCoverageCutoff() const override { return Model.GetSiteCoverage(); }
    int GetCodonPositions() const override { return Model.GetCodonPositions(); }
    bool IsRecodingChosen() const override { return Model.HasRecodeBases(); }
    QString GetRecodeScheme() const override { return Model.GetRecodeScheme(); }

private:
    IAnalysisPrefs *FPrevious;
};

// Keeps every record handed to a presenter, with the presenter's name.
class TRecordingPresenters : public IResultPresenters
{
public:
    // From here on results reach this object instead of result windows.
    TRecordingPresenters() { FPrevious = SetResultPresenters(this); }
    ~TRecordingPresenters() override { SetResultPresenters(FPrevious); }

    // Owns the record, so pointers and references into it hold until Calls is cleared or the
    // recorder is destroyed.
    struct TCall
    {
        QString Presenter;
        TAnalysisRecordPtr Info;
        // Empty unless the presenter was given a correlation test.
        std::unique_ptr<TCorrelationTest> Test;
        // What an EP run handed over: success, log and [state][site] values.
        bool EpSuccess = false;
        QStringList EpLog;
        std::vector<std::vector<double>> EpValues;
    };
    std::vector<TCall> Calls;
    // Names in the order of the calls. Comparing the whole list with one name proves both the
    // right presenter and that no other was called.
    QStringList Names() const
    {
        QStringList names;
        for (const TCall &call : Calls)
            names << call.Presenter;
        return names;
    }

    void ShowDistanceTreesInExplorer(TAnalysisRecordPtr A) override
    {
        Keep("ShowDistanceTreesInExplorer", std::move(A));
    }
    void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr A) override
    {
        Keep("ShowDistBootstrapTreesInExplorer", std::move(A));
    }
    void ShowMPTreesInExplorer(TAnalysisRecordPtr A) override
    {
        Keep("ShowMPTreesInExplorer", std::move(A));
    }
    void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr A) override
    {
        Keep("ShowMPBootstrapTreesInExplorer", std::move(A));
    }
    void ShowMLTreesInExplorer(TAnalysisRecordPtr A) override
    {
        Keep("ShowMLTreesInExplorer", std::move(A));
    }
    // Returns true, so the caller takes the trees as shown.
    bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr A) override
    {
        Keep("ShowMLBootstrapTreesInExplorer", std::move(A));
        return true;
    }
    void ShowRelTimeBLensResult(TAnalysisRecordPtr A) override
    {
        Keep("ShowRelTimeBLensResult", std::move(A));
    }
    void ShowRelTimeMLResult(TAnalysisRecordPtr A, std::unique_ptr<TCorrelationTest> T) override
    {
        Keep("ShowRelTimeMLResult", std::move(A), std::move(T));
    }
    void ShowRelTimeLSResult(TAnalysisRecordPtr A) override
    {
        Keep("ShowRelTimeLSResult", std::move(A));
    }
    void ShowCorrTestMLResult(TAnalysisRecordPtr A, std::unique_ptr<TCorrelationTest> T) override
    {
        Keep("ShowCorrTestMLResult", std::move(A), std::move(T));
    }
    void ShowCorrTestBLensResult(TAnalysisRecordPtr A, std::unique_ptr<TCorrelationTest> T) override
    {
        Keep("ShowCorrTestBLensResult", std::move(A), std::move(T));
    }
    void ShowMLClockTestResult(TAnalysisRecordPtr A) override
    {
        Keep("ShowMLClockTestResult", std::move(A));
    }
    void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr A) override
    {
        Keep("ShowMLSubstitutionPatternResult", std::move(A));
    }
    void ShowModelTestResult(TAnalysisRecordPtr A) override
    {
        Keep("ShowModelTestResult", std::move(A));
    }
    void PrepareSiteRatesResult(TAnalysisRecordPtr A) override
    {
        Keep("PrepareSiteRatesResult", std::move(A));
    }
    // The thread is only lent for the call, so its results are copied. Keep must come first:
    // Calls.back() is then the entry it has just added.
    void ShowEpResult(TAnalysisRecordPtr A, const TEpThread &T) override
    {
        Keep("ShowEpResult", std::move(A));
        Calls.back().EpSuccess = T.IsSuccess();
        Calls.back().EpLog = T.Log();
        Calls.back().EpValues = T.EpValues();
    }

private:
    // The common end of all presenters: releases the progress window, then stores the record under
    // the presenter's name. ATest stays empty for those without a test.
    void Keep(const char *AName, TAnalysisRecordPtr AInfo,
              std::unique_ptr<TCorrelationTest> ATest = {})
    {
        // As a result window takes the record, the progress window closes.
        if (AInfo)
            ReleaseRecordProgress(*AInfo);
        // The entry holds unique pointers and cannot be copied, so it is filled by moves and moved
        // into the list.
        TCall call;
        call.Presenter = QString::fromLatin1(AName);
        call.Info = std::move(AInfo);
        call.Test = std::move(ATest);
        Calls.push_back(std::move(call));
    }
    IResultPresenters *FPrevious;
};

// Records the boxes and answers the questions from a list (then No).
class TRecordingUser : public IMessageSink, public IUserQuestions
{
public:
    // Takes two slots, one for messages and one for questions, and remembers the former occupant
    // of each.
    TRecordingUser()
    {
        FPreviousSink = SetMessageSink(this);
        FPreviousQuestions = SetUserQuestions(this);
    }
    ~TRecordingUser() override
    {
        SetMessageSink(FPreviousSink);
        SetUserQuestions(FPreviousQuestions);
    }
    // Warnings, errors and information go into one list in the order shown. The title of an
    // information box and the extra number of the other two are dropped, so tests cannot tell the
    // kinds apart.
    void ShowWarning(const QString &m, int) override { Shown << m; }
    void ShowError(const QString &m, int) override { Shown << m; }
    void ShowInformation(const QString &, const QString &m) override { Shown << m; }
    TQuestionAnswer AskYesNo(const QString &AMessage) override { return Answer(AMessage); }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return Answer(AMessage); }
    // The check box variable is left as the caller set it; just the question is recorded and
    // answered.
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &,
                                    bool &, bool) override
    {
        return Answer(AMessage);
    }
    QStringList Shown;
    QStringList Asked;
    // Used up from the front by all three forms of question.
    std::vector<TQuestionAnswer> Answers;

private:
    // Records the question, then takes the next answer. With one answer listed and two questions
    // asked, the first gets the listed answer and the second gets No.
    TQuestionAnswer Answer(const QString &AMessage)
    {
        Asked << AMessage;
        if (Answers.empty())
            return TQuestionAnswer::No;
        const TQuestionAnswer a = Answers.front();
        Answers.erase(Answers.begin());
        return a;
    }
    IMessageSink *FPreviousSink;
    IUserQuestions *FPreviousQuestions;
};

// Makes ASet the open sequence data set for the object's life.
class TOpenSeqData
{
public:
    // Takes ownership of the set, then points the global at it; the former pointer is kept for the
    // destructor.
    explicit TOpenSeqData(std::unique_ptr<TD_InputSeqData> ASet) : FSet(std::move(ASet))
    {
        FPrevious = D_InputSeqData;
        D_InputSeqData = FSet.get();
    }
    // The destructor body runs before FSet is destroyed, so the global never points at a set that
    // has been freed.
    ~TOpenSeqData() { D_InputSeqData = FPrevious; }
    TD_InputSeqData &Set() const { return *FSet; }

private:
    std::unique_ptr<TD_InputSeqData> FSet;
    TD_InputSeqData *FPrevious;
};

// Delivers queued calls until ADone() holds (or a generous limit passes,
// which fails the test rather than hanging it).
inline bool ProcessEventsUntil(const std::function<bool()> &ADone, int ALimitMs = 600000)
{
    // The default limit is ten minutes. A test passes the returned false to EXPECT or ASSERT.
    QDeadlineTimer limit(ALimitMs);
    // Checked before any event is handled, so a condition that already holds returns true without
    // side effects.
    while (!ADone()) {
        if (limit.hasExpired())
            return false;
        // Handles events for up to 20 ms. Called in a loop like this it does not carry out
        // deferred deletions, which is why those are sent separately; without them the count of
        // live runs might never fall to zero.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The threads delete themselves (and their terminators) this way.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A short pause leaves the processor to the working threads.
        QThread::msleep(1);
    }
    return true;
}

// Waits until every started run has ended and been released.
inline bool WaitForRuns()
{
    // Counts the runs of the whole program, not those of one launcher, and returns at once if none
    // was started.
    return ProcessEventsUntil([] { return TThreadTerminator::LiveCount() == 0; });
}

#include "../../datamodel/SeqDataBuilder.h"

// A nucleotide data set of the FASTA file AName under tests/data.
inline std::unique_ptr<TD_InputSeqData> NucleotideDataOf(const QString &AName, int ATaxa = -1)
{
    // An unreadable file gives a null pointer instead of a failed test, so callers check the
    // result or rely on the file being there.
    QFile file(RunTestData(AName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    QString name;
    QByteArray seq;
    int taxa = 0;
    // Adds the record read so far. Nothing happens before the first header, when there is no name
    // yet, or once ATaxa records are in; a negative ATaxa takes them all. With ATaxa 2 and three
    // records, taxa goes from 0 to 2 and the third is skipped.
    const auto flush = [&] {
        if (!name.isEmpty() && (ATaxa < 0 || taxa < ATaxa)) {
            builder.Taxon(name, seq);
            ++taxa;
        }
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // A header closes the record before it. The whole line after the sign becomes the name,
        // and sequence lines are joined until the next header.
        if (line.startsWith('>')) {
            flush();
            name = QString::fromLatin1(line.mid(1));
            seq.clear();
        } else {
            seq += line;
        }
    }
    // The last record has no header after it and would be lost without this call.
    flush();
    return builder.Build();
}

#include "NullProgressView.h"
#include "foundation/RuntimeProgress.h"
#include "results/AnalysisSummary.h"

#include <set>

// Records the progress windows of the runs: which are alive (not released)
// and which are shown; a run's progress object is reachable for its Stop.
class TProgressWindows
{
public:
    TProgressWindows()
    {
        // Records get their summaries as in the program.
        InstallAnalysisSummaries();
        // The factory holds this pointer, so runs that open windows have to be over before the
        // object goes.
        SetRuntimeProgressViewFactory([this](TRuntimeProgress &AProgress, QObject *) {
            return std::unique_ptr<IRuntimeProgressView>(new TView(*this, AProgress));
        });
    }
    // Leaves an empty factory, not the one that was set before.
    ~TProgressWindows() { SetRuntimeProgressViewFactory({}); }
    // Progress objects serve as keys: an entry appears when the window is made and goes when it is
    // released.
    std::set<TRuntimeProgress *> Alive;
    std::set<TRuntimeProgress *> Visible;
    // The window made last, or null once that one is released; it does not go back to an older one
    // that is still alive.
    TRuntimeProgress *Last = nullptr;
    // Times the main thread let the windows handle their events while its
    // progress window was not modal (the other windows could then change or
    // close the data under the work), and whether each released window was
    // still modal.
    int EventsWhileNotModal = 0;
    // One entry for each released window, in the order of release.
    std::vector<bool> ModalAtRelease;

private:
    class TView : public TNullProgressView
    {
    public:
        TView(TProgressWindows &AOwner, TRuntimeProgress &AProgress)
            : FOwner(AOwner), FProgress(&AProgress)
        {
            FOwner.Alive.insert(FProgress);
            FOwner.Last = FProgress;
        }
        // The window takes itself off the owner's lists before it deletes itself, and no member
        // may be touched after that. The modal state is recorded first, as it is lost with the
        // object.
        void Release() override
        {
            FOwner.ModalAtRelease.push_back(FModal);
            FOwner.Alive.erase(FProgress);
            FOwner.Visible.erase(FProgress);
            if (FOwner.Last == FProgress)
                FOwner.Last = nullptr;
            delete this;
        }
        void ShowWindow() override { FOwner.Visible.insert(FProgress); }
        void HideWindow() override { FOwner.Visible.erase(FProgress); }
        bool IsWindowVisible() const override { return FOwner.Visible.count(FProgress) > 0; }
        void SetWindowModal(bool AModal) override { FModal = AModal; }
        // Handles no events; it just counts the calls made while the window is not modal.
        void ProcessMessages() override
        {
            if (!FModal)
                ++FOwner.EventsWhileNotModal;
        }

    private:
        TProgressWindows &FOwner;
        // Used as a key and for comparison, never dereferenced here.
        TRuntimeProgress *FProgress;
        // A window starts as not modal, so events handled before SetWindowModal(true) are counted.
        bool FModal = false;
    };
};

// True when neither kind of run marker is held. Ask after WaitForRuns, since a run in progress may
// rightly hold one.
inline bool MarkersClear()
{
    return !RunMarkers().MultithreadedCalcIsRunning() &&
           RunMarkers().NumSingleThreadedMLAnalyses() == 0;
}
