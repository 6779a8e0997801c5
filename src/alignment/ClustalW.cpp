/*
 * Masks sequences for the ClustalW engine, runs it on a worker thread and merges the outcome back;
 * helpers turn options into display and session-file text. Align copies options and sequences into
 * a fresh TClustalWThread, whose finished signal leads to DoTerminate, which takes over the rows,
 * restores masked letters and calls OnTerminate. Meanwhile a timer polls the worker's counters for
 * the progress window. Questions travel the other way: the worker blocks in AskFromWorker until
 * the main thread answers. The destructor must cancel such a question before it waits for the
 * worker, or the two threads would wait for each other.
 */
#include "alignment/ClustalW.h"
#include "datafiles/AlignmentSessionFile.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaStrings.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>

namespace {
// The function-local static is built on first use, so installing a factory does not depend on the
// order in which static objects are initialised.
TClustalWProgressWindowFactory &ProgressFactory()
{
    static TClustalWProgressWindowFactory factory;
    return factory;
}

const QString NotNewickText = QStringLiteral(
    "The contents of the tree file do not conform to the Newick Format standard.\r\nVEXA will not "
    "be able to use "
    "this tree file.\r\nClustalW Alignment will continue without a user specified tree.");
const QString NamesDifferText =
    QStringLiteral("The sequence names in the Alignment Editor do not match the names in the Guide "
                   "Tree you have supplied.\r\n"
                   "Would you like to match the Alignment Names to the Guide Tree?  This is "
                   "necessary to use the guide tree.");

// N must stay out of the DNA set and X out of the protein set. Align then records an original N or
// X in FReplaced as well, so each placeholder in the aligned rows has its own entry and
// DoTerminate can restore them by counting.
const QString DNAAlphabet = QStringLiteral("ABCDGHKMRSTUVWY");
const QString ProteinAlphabet = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");
} // namespace

// Affects windows made afterwards: a component built before the factory is installed has no window
// until its progress is switched off and on again.
void SetClustalWProgressWindowFactory(TClustalWProgressWindowFactory AFactory)
{
    ProgressFactory() = std::move(AFactory);
}

TCustomClustalW::TCustomClustalW(QObject *AOwner) : QObject(AOwner)
{
    // FShowProgress starts as false, so this call gets past the equality test in SetShowProgress
    // and creates the window.
    SetShowProgress(true);
}

// State of one question, held by shared_ptr on both threads so that it outlives the component.
// Lock guards the flags and the answer stored beside them. An answered question stays in FQuestion
// and may be marked Cancelled later; the worker tests Answered, so the answer still counts.
struct TCustomClustalW::TWorkerQuestion
{
    std::mutex Lock;
    std::condition_variable Changed;
    bool Answered = false;
    bool Cancelled = false;
};

TCustomClustalW::~TCustomClustalW()
{
    if (FWorker) {
        // The stop request comes first, so that a worker woken from a question finds it already
        // set. The question is cancelled before StopAndWait, because a worker asleep in
        // AskFromWorker cannot end by itself.
        FWorker->RequestTermination();
        CancelQuestions();
        FWorker->StopAndWait();
    }
}

void TCustomClustalW::CancelQuestions()
{
    std::shared_ptr<TWorkerQuestion> question;
    {
        // FClosing is set under the lock that guards FQuestion, so a question asked at the same
        // moment is either found here and cancelled or refused in AskFromWorker. That lock is
        // released before the question's own lock is taken.
        std::lock_guard lock(FQuestionLock);
        FClosing = true;
        question = std::move(FQuestion);
    }
    if (!question)
        return;
    std::lock_guard lock(question->Lock);
    question->Cancelled = true;
    question->Changed.notify_all();
}

// Must be called on the worker: on the main thread it would block the event loop that has to run
// AAsk. An empty optional means the component is closing, which is distinct from a T that is
// itself null.
template <typename T> std::optional<T> TCustomClustalW::AskFromWorker(std::function<T()> AAsk)
{
    auto question = std::make_shared<TWorkerQuestion>();
    auto answer = std::make_shared<std::optional<T>>();
    {
        std::lock_guard lock(FQuestionLock);
        if (FClosing)
            return std::nullopt;
        FQuestion = question;
    }
    // Not a blocking call: the destructor waits for the worker, and the
    // worker must not wait for a main thread that is in the destructor.
    // The call is dropped when this component is gone before it runs.
    QMetaObject::invokeMethod(
        this,
        [question, answer, AAsk] {
            {
                std::lock_guard lock(question->Lock);
                if (question->Cancelled)
                    return;
            }
            // The question may close this component; only the shared state
            // is touched afterwards.
            std::optional<T> value = AAsk();
            std::lock_guard lock(question->Lock);
            if (question->Cancelled)
                return;
            *answer = std::move(value);
            question->Answered = true;
            question->Changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(question->Lock);
    // The predicate covers an answer given before the wait begins as well as spurious wake-ups.
    // The lock is released while waiting, which lets the main thread set the flags.
    question->Changed.wait(lock, [&] { return question->Answered || question->Cancelled; });
    if (!question->Answered)
        return std::nullopt;
    return std::move(*answer);
}

void TCustomClustalW::SetShowProgress(bool AValue)
{
    if (AValue == FShowProgress)
        return;
    FShowProgress = AValue;
    if (AValue) {
        // Without an installed factory FProgress stays null and runs go on without a window, hence
        // the null tests where it is used.
        if (ProgressFactory())
            FProgress = ProgressFactory()();
        if (FProgress)
            FProgress->SetCancelHandler([this]() { Cancel(); });
    } else
        FProgress.reset();
}

void TCustomClustalW::SetSequences(const QStringList &AList)
{
    // An empty list leaves the old sequences in place; to clear them, use the reference from
    // Sequences().
    if (!AList.isEmpty())
        FSequences = AList;
}

void TCustomClustalW::SetSequenceNames(const QStringList &AList)
{
    if (!AList.isEmpty())
        FSequenceNames = AList;
}

// FRunning stays true after this call until the worker has ended and DoTerminate has run.
void TCustomClustalW::Cancel()
{
    if (FWorker)
        FWorker->RequestTermination();
}

// Ends a run that has no worker result. OnTerminate is called from inside Align, before Align
// returns, and gets this component as sender, whereas DoTerminate passes the worker.
void TCustomClustalW::EndAtOnce(const QString &AMessage)
{
    FDone = false;
    if (!AMessage.isEmpty())
        MessageSink().ShowError(AMessage, 0);
    if (OnTerminate)
        OnTerminate(this);
}

void TCustomClustalW::Align()
{
    if (FRunning)
        return;
    // Gaps are removed from FSequences itself, so they are gone even if the run is then refused.
    // With ResetGaps off, a '-' is outside both alphabets: it is masked like an unknown letter and
    // restored as '-' in DoTerminate.
    if (ResetGaps)
        for (QString &s : FSequences)
            s.remove(QLatin1Char('-'));
    if (FSequences.size() < 2) {
        EndAtOnce(QStringLiteral("At least two sequences need to be provided for alignment."));
        return;
    }
    // Collects the masked characters in reading order, row after row, with their case kept. For
    // protein, "MXB" becomes "MXX" and FReplaced gets "XB".
    FReplaced.clear();
    const QString &alphabet = IsDNA ? DNAAlphabet : ProteinAlphabet;
    const QChar placeholder = IsDNA ? QLatin1Char('N') : QLatin1Char('X');
    long long residues = 0, nucleotides = 0;
    for (QString &s : FSequences) {
        for (QChar &c : s) {
            const QChar upper = c.toUpper();
            if (QStringLiteral("ACGTUN").contains(upper))
                ++nucleotides;
            ++residues;
            if (!alphabet.contains(upper)) {
                FReplaced.append(c);
                c = placeholder;
            }
        }
    }
    if (residues == 0) {
        EndAtOnce(QStringLiteral("The sequences hold no residues to align."));
        return;
    }
    // Protein read as nucleotides would reach the engine as a row of
    // placeholders and come back aligned on nothing.
    if (IsDNA && nucleotides * 2 < residues) {
        EndAtOnce(QStringLiteral(
            "Fewer than half of the residues are nucleotides (A, C, G, T, U, N): the sequences "
            "look like protein and cannot be aligned as DNA."));
        return;
    }

    if (FWorker)
        FWorker->StopAndWait();
    FWorker = std::make_unique<TClustalWThread>();
    TClustalWThread &w = *FWorker;
    w.SetDNAMatrix(DNAMatrix);
    w.SetProteinMatrix(ProteinMatrix);
    w.DNAGapOpen = DNAGapOpenPenalty;
    w.DNAGapExtend = DNAGapExtendPenalty;
    w.ProteinGapOpen = ProteinGapOpenPenalty;
    w.ProteinGapExtend = ProteinGapExtendPenalty;
    w.DNAPWGapOpen = DNAPWGapOpenPenalty;
    w.DNAPWGapExtend = DNAPWGapExtendPenalty;
    w.ProteinPWGapOpen = ProteinPWGapOpenPenalty;
    w.ProteinPWGapExtend = ProteinPWGapExtendPenalty;
    w.DivergentCutoff = DivergentCutoff;
    w.TransitionWeight = TransitionWeight;
    w.UseNegativeMatrix = UseNegativeMatrix;
    w.ResidueSpecificPenalty = ResidueSpecificPenalty;
    w.HydrophilicPenalty = HydrophilicPenalty;
    w.EndGapSeparation = EndGapSeparation;
    w.GapSeparationDistance = GapSeparationDistance;
    // Must precede SetSequences, which reads IsDNA and clears it when the rows do not look like
    // DNA.
    w.IsDNA = IsDNA;
    w.PairwiseThreads = PairwiseThreads;
    w.SetSequences(FSequences);
    w.SetSequenceNames(FSequenceNames);
    w.AskIgnore = [this](const QString &AMessage) { return AskIgnoreFromWorker(AMessage); };
    // A guide-tree file is a developer's tool.
    if (IsDeveloper && !GuideTreeFile.isEmpty())
        w.GuideTreeCallback = [this](TClustalWThread &AWorker) {
            std::optional<std::shared_ptr<TTreeData>> tree =
                AskFromWorker<std::shared_ptr<TTreeData>>(
                    [this]() -> std::shared_ptr<TTreeData> { return LoadGuideTree(); });
            if (tree && *tree && !AWorker.Terminated())
                AWorker.SetGuideTree(**tree);
        };
    // The signal is emitted on the worker thread; the queued connection brings DoTerminate to this
    // object's thread, where the window and the handlers may be used.
    connect(&w, &QThread::finished, this, &TCustomClustalW::DoTerminate, Qt::QueuedConnection);
    if (FProgress) {
        // The worker has not computed its maxima yet, so the window opens with zeros and
        // UpdateProgress supplies the real values.
        FProgress->SetUp(0, 0);
        if (!FProgressTimer) {
            FProgressTimer = new QTimer(this);
            FProgressTimer->setInterval(100);
            connect(FProgressTimer, &QTimer::timeout, this, &TCustomClustalW::UpdateProgress);
        }
        FProgressTimer->start();
    }
    FRunning = true;
    FProgressSetUp = false;
    try {
        // When the start fails there is no finished signal to wait for, so the running state is
        // undone here and EndAtOnce calls OnTerminate.
        w.Start();
    } catch (const EVexaError &) {
        FRunning = false;
        if (FProgressTimer)
            FProgressTimer->stop();
        EndAtOnce(QString());
    }
}

void TCustomClustalW::UpdateProgress()
{
    if (!FProgress || !FWorker)
        return;
    if (FWorker->PairwiseMaximum() > 0 || FWorker->MultipleMaximum() > 0) {
        // SetUp puts the bars back to 0, so it is called with the real maxima just once a run.
        if (!FProgressSetUp) {
            FProgressSetUp = true;
            FProgress->SetUp(FWorker->PairwiseMaximum(), FWorker->MultipleMaximum());
        }
    }
    // The maxima are estimates that the counters may pass; the clamp keeps the bars within range.
    FProgress->SetPositions(std::min(FWorker->PairwiseSteps(), FWorker->PairwiseMaximum()),
                            std::min(FWorker->MultipleSteps(), FWorker->MultipleMaximum()));
}

bool TCustomClustalW::AskIgnoreFromWorker(const QString &AMessage)
{
    if (!OnAskIgnore)
        return false;
    // A copy: the question may close this component, and its handler with it.
    const std::function<bool(const QString &)> ask = OnAskIgnore;
    // Called on the worker. A component that closes before the answer counts as Abort, like an
    // unset handler.
    const std::optional<bool> ignore =
        AskFromWorker<bool>([ask, AMessage] { return ask(AMessage); });
    return ignore.value_or(false);
}

std::unique_ptr<TTreeData> TCustomClustalW::LoadGuideTree()
{
    // The questions below run event loops in which this component may be
    // deleted (its window closes): what is needed is copied first, and after
    // each question only the copies are read.
    const QString file = GuideTreeFile;
    const QStringList names = FSequenceNames;
    const qsizetype count = FSequences.size();
    const auto match = OnMatchGuideTreeNames;
    // Turns null when the component is destroyed, so it can be tested after each question where a
    // member could not be read.
    const QPointer<TCustomClustalW> self(this);
    if (file.isEmpty())
        return nullptr;
    const TAskYesNo ask = [](const QString &, const QString &AMessage) {
        return UserQuestions().AskYesNo(AMessage) == TQuestionAnswer::Yes;
    };
    bool wellFormed = false;
    try {
        // A file that raises EVexaError here is reported to the user in the same way as a
        // malformed one.
        wellFormed = CheckNewickSemicolon(file, ask);
    } catch (const EVexaError &) {
        wellFormed = false;
    }
    if (!self)
        return nullptr;
    if (!wellFormed) {
        MessageSink().ShowError(NotNewickText, 0);
        return nullptr;
    }
    // Taxa are taken by name, in the order of SequenceNames.
    TTreeList list;
    bool mapped = false;
    try {
        // The tests run left to right: unequal counts of names and sequences skip the import, and
        // list[0] is read after the list is known to hold a tree. With 5 sequences and 4 names,
        // mapped stays false and the user is asked about matching.
        mapped = names.size() == count && list.ImportFromNewickFile(file, &names, false, ask) &&
                 list.NoOfTrees() > 0 && list[0]->NoOfOTUs() == count;
    } catch (const EVexaError &) {
        mapped = false;
    }
    if (!self)
        return nullptr;
    if (mapped)
        return list[0]->Clone();
    // The test of self comes last because the question before it may have closed the component.
    // Without a handler the question is not asked.
    if (!match || UserQuestions().AskYesNo(NamesDifferText) != TQuestionAnswer::Yes || !self)
        return nullptr;
    // The matching window may close this component too; it gets the copy.
    return match(*self);
}

void TCustomClustalW::DoTerminate()
{
    if (!FWorker || FWorker->isRunning())
        return;
    // finished is emitted shortly before the thread really ends; the wait closes that gap before
    // the results are read.
    FWorker->wait();
    FRunning = false;
    FDone = false;
    if (FProgressTimer)
        FProgressTimer->stop();
    if (FProgress)
        FProgress->HideWindow();
    if (FWorker->Result() == TClustalRunResult::Done &&
        FWorker->AlignedRows().size() == FSequences.size()) {
        FSequences = FWorker->AlignedRows();
        const QChar placeholder = IsDNA ? QLatin1Char('N') : QLatin1Char('X');
        int next = 0;
        // Each placeholder takes the next entry of FReplaced: with "XB" stored, the row "M-XX"
        // becomes "M-XB". This relies on rows and residues keeping their order and on IsDNA being
        // the same as in Align.
        for (QString &row : FSequences) {
            for (QChar &c : row) {
                if (next >= FReplaced.size())
                    break;
                if (c == placeholder)
                    c = FReplaced[next++];
            }
            if (next >= FReplaced.size())
                break;
        }
        FDone = true;
    } else if (!FWorker->FailureMessage().isEmpty())
        MessageSink().ShowError(FWorker->FailureMessage(), 0);
    if (OnTerminate)
        OnTerminate(FWorker.get());
}

QString ProteinMatrixToDisplayName(TProteinMatrix AValue)
{
    switch (AValue) {
    case blosum:
        return QStringLiteral("BLOSUM");
    case pam:
        return QStringLiteral("PAM");
    case gonnet:
        return QStringLiteral("Gonnet");
    case identity:
        break;
    }
    return QStringLiteral("Identity");
}

// A name that matches none of the three, even an empty one, gives identity.
TProteinMatrix DisplayNameToProteinMatrix(const QString &AName)
{
    if (AName.compare(QLatin1String("blosum"), Qt::CaseInsensitive) == 0)
        return blosum;
    if (AName.compare(QLatin1String("pam"), Qt::CaseInsensitive) == 0)
        return pam;
    if (AName.compare(QLatin1String("gonnet"), Qt::CaseInsensitive) == 0)
        return gonnet;
    return identity;
}

QString DNAMatrixToDisplayName(TDNAMatrix AValue)
{
    return AValue == iub ? QStringLiteral("IUB") : QStringLiteral("ClustalW (1,6)");
}

// Only "IUB" is compared, so the display text of the other matrix maps back to clustalw, as does
// unknown text.
TDNAMatrix DisplayNameToDNAMatrix(const QString &AName)
{
    return AName.compare(QLatin1String("IUB"), Qt::CaseInsensitive) == 0 ? iub : clustalw;
}

QString BoolToOnOff(bool AValue)
{
    return AValue ? QStringLiteral("ON") : QStringLiteral("OFF");
}

bool OnOffToBool(const QString &AText)
{
    return AText.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
}

namespace {

// Indexed by the enumeration values, so the order must follow TDNAMatrix and TProteinMatrix. The
// names are written to session files; renaming one makes files that hold the old name fail to
// load.
const char *const DNAMatrixNames[] = {"iub", "clustalw"};
const char *const ProteinMatrixNames[] = {"blosum", "pam", "gonnet", "identity"};

// The position of the name becomes the enumeration value. The comparison is case-sensitive, unlike
// that of the display names.
template <std::size_t N> int EnumValueOfName(const char *const (&ANames)[N], const QString &AName)
{
    for (std::size_t i = 0; i < N; ++i)
        if (AName == QLatin1String(ANames[i]))
            return int(i);
    throw EVexaError(
        QStringLiteral("The alignment session file is damaged: \"%1\" is no weight matrix.")
            .arg(AName));
}

} // namespace

// IsDNA, the guide-tree settings, RequestUntranslate and PairwiseThreads are not part of a
// session, so loading one leaves them as they are.
void TCustomClustalW::SaveSessionOptions(TClustalSessionOptions &C) const
{
    C.DNAMatrix = QLatin1String(DNAMatrixNames[DNAMatrix]);
    C.ProteinMatrix = QLatin1String(ProteinMatrixNames[ProteinMatrix]);
    C.DNAPWGapOpenPenalty = DNAPWGapOpenPenalty;
    C.DNAPWGapExtendPenalty = DNAPWGapExtendPenalty;
    C.DNAGapOpenPenalty = DNAGapOpenPenalty;
    C.DNAGapExtendPenalty = DNAGapExtendPenalty;
    C.ProteinPWGapOpenPenalty = ProteinPWGapOpenPenalty;
    C.ProteinPWGapExtendPenalty = ProteinPWGapExtendPenalty;
    C.ProteinGapOpenPenalty = ProteinGapOpenPenalty;
    C.ProteinGapExtendPenalty = ProteinGapExtendPenalty;
    C.DivergentCutoff = DivergentCutoff;
    C.TransitionWeight = TransitionWeight;
    C.UseNegativeMatrix = UseNegativeMatrix;
    C.ResidueSpecificPenalty = ResidueSpecificPenalty;
    C.HydrophilicPenalty = HydrophilicPenalty;
    C.EndGapSeparation = EndGapSeparation;
    C.GapSeparationDistance = GapSeparationDistance;
    C.ResetGaps = ResetGaps;
}

void TCustomClustalW::LoadSessionOptions(const TClustalSessionOptions &C)
{
    // Both names are looked up before the first member is written, so a bad protein name leaves
    // DNAMatrix unchanged too.
    const auto dna = TDNAMatrix(EnumValueOfName(DNAMatrixNames, C.DNAMatrix));
    const auto protein = TProteinMatrix(EnumValueOfName(ProteinMatrixNames, C.ProteinMatrix));
    DNAMatrix = dna;
    ProteinMatrix = protein;
    DNAPWGapOpenPenalty = C.DNAPWGapOpenPenalty;
    DNAPWGapExtendPenalty = C.DNAPWGapExtendPenalty;
    DNAGapOpenPenalty = C.DNAGapOpenPenalty;
    DNAGapExtendPenalty = C.DNAGapExtendPenalty;
    ProteinPWGapOpenPenalty = C.ProteinPWGapOpenPenalty;
    ProteinPWGapExtendPenalty = C.ProteinPWGapExtendPenalty;
    ProteinGapOpenPenalty = C.ProteinGapOpenPenalty;
    ProteinGapExtendPenalty = C.ProteinGapExtendPenalty;
    DivergentCutoff = C.DivergentCutoff;
    TransitionWeight = C.TransitionWeight;
    UseNegativeMatrix = C.UseNegativeMatrix;
    ResidueSpecificPenalty = C.ResidueSpecificPenalty;
    HydrophilicPenalty = C.HydrophilicPenalty;
    EndGapSeparation = C.EndGapSeparation;
    GapSeparationDistance = C.GapSeparationDistance;
    ResetGaps = C.ResetGaps;
}
