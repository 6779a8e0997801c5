/*
 * Turns what a reader has parsed into a complete sequence or distance data set and makes it the
 * active one. The sequence builders share one path: an empty set is made, the taxa are copied in,
 * domains and the nucleotide or protein flags follow, and then come the coding decision, the
 * special symbols and activation. The coding decision reads the flags and the domain marks, so
 * both must be in place before it. Everything is built in a local holder that is handed over only
 * at the end, so an exception thrown earlier discards the unfinished set.
 */
#include "datafiles/DataSetBuilders.h"

#include "datafiles/ActiveDataSets.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/LexDist.h"
#include "datafiles/LexSeq.h"
#include "datafiles/NexusBlock.h"
#include "datafiles/NexusFile.h"
#include "datafiles/NexusSequences.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaStrings.h"

#include <functional>

namespace {

// One taxon in a form common to all sequence readers; fields that a format does not supply stay
// empty. The builders fill it by position with braces, so changing the order of the members means
// changing every such initialiser.
struct TTaxonText
{
    QString Name;
    QString Group;
    QString Species;
    QString Population;
    bool Outgroup = false;
    // One byte per site, which is why its size can be compared directly with the number of sites.
    QByteArray Sequence;
};

// Does nothing without a progress object, so the builders can report each stage without testing
// for one.
void Status(TRuntimeProgress *AProgress, const QString &AText)
{
    if (!AProgress)
        return;
    AProgress->UpdateRunStatusInfo(QStringLiteral("Status"), AText);
    AProgress->ProcessMessages();
}

// The view state is made first because the data set receives a bare pointer to it. Both objects
// live on the heap, so that pointer, and a reference taken to the data set, stay valid when the
// holder itself is returned or moved.
TBuiltSeqData NewSeqData(const QString &AFileName, const QString &ATitle,
                         const QString &ADescription)
{
    TBuiltSeqData built;
    built.ViewState = std::make_unique<TVS_SeqDataExplorer>();
    built.Data = std::make_unique<TD_InputSeqData>(built.ViewState.get());
    built.Data->DataFileName = AFileName;
    built.FileName = AFileName;
    built.Title = ATitle;
    built.Description = ADescription;
    return built;
}

// One taxon record per sequence, in reading order; every sequence must have ASites sites.
void FillTaxa(TD_InputSeqData &AData, int ATaxa, int ASites,
              const std::function<TTaxonText(int)> &ATaxon, TRuntimeProgress *AProgress,
              const QString &AStatus)
{
    Status(AProgress, AStatus);
    if (AProgress)
        AProgress->UpdatePercentProgress(0);
    // The counts go in before the taxa; AddDefaultDataDomain later takes its site range from
    // NoOfSites, so it has to run after this function.
    AData.NoOfTaxa = ATaxa;
    AData.NoOfSites = ASites;
    AData.OtuInfos = std::make_unique<TAllOtuInfo>();
    AData.OtuInfos->SetNoOfOtus(ATaxa);
    int percent = 0;
    for (int i = 0; i < ATaxa; ++i) {
        TTaxonText text = ATaxon(i);
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = text.Name;
        otu->GroupName = text.Group;
        otu->SpeciesName = text.Species;
        otu->PopulationName = text.Population;
        otu->IsOutgroup = text.Outgroup;
        otu->IsUsed = true;
        // Checked before the sequence is stored. With 500 sites expected, a sequence of 498 raises
        // the error and the whole build is abandoned, not just this taxon.
        if (text.Sequence.size() != ASites)
            throw EVexaError(
                QStringLiteral("The sequence of %1 has %2 sites, but the data have %3 sites.")
                    .arg(text.Name)
                    .arg(text.Sequence.size())
                    .arg(ASites));
        AData.SetSequence(*otu, text.Sequence);
        AData.OtuInfos->SetOtu(i, std::move(otu));
        // Whole percents in integer arithmetic, reported only on a change. With 300 taxa the first
        // two give 0 and are skipped, and the third gives 3 * 100 / 300 = 1, the first report.
        // Without taxa the loop never runs, so there is no division by zero.
        const int now = (i + 1) * 100 / ATaxa;
        if (AProgress && now != percent) {
            percent = now;
            AProgress->UpdatePercentProgress(now);
            AProgress->ProcessMessages();
        }
    }
}

// One domain "Data" over all sites, for readers that define none.
void AddDefaultDataDomain(TD_InputSeqData &AData)
{
    AData.AllDomainInfo = std::make_unique<TAllDomainInfo>();
    AData.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    AData.DomainMarks->SetNoOfSites(AData.NoOfSites);
    auto domain = std::make_unique<TDomainInfo>();
    domain->Name = QStringLiteral("Data");
    // Sites count from 0 and both ends are included: 1200 sites give the range 0 to 1199.
    domain->FromSite = 0;
    domain->ToSite = AData.NoOfSites - 1;
    // AllDomainInfo takes ownership; the returned pointer is what the site marks are given below,
    // so the domain list must live as long as the marks are used.
    TDomainInfo *stored = AData.AllDomainInfo->Add(std::move(domain));
    for (int s = 0; s < AData.NoOfSites; ++s)
        AData.DomainMarks->SetItems(s, stored);
}

// Null when there is no domain list or it is empty, so callers must test the result.
TDomainInfo *FirstDomain(TD_InputSeqData &AData)
{
    return AData.AllDomainInfo && AData.AllDomainInfo->NoOfDomains() > 0
               ? AData.AllDomainInfo->Items(0)
               : nullptr;
}

// Quietly does nothing when the data have no domain. It changes only the first domain; the coding
// flags of further domains stay as they were read.
void SetFirstDomainCoding(TD_InputSeqData &AData, bool ACoding)
{
    if (TDomainInfo *first = FirstDomain(AData)) {
        first->IsCoding = ACoding;
        // A non-coding domain keeps codon start 0, which every reader of sessions accepts.
        first->CodonStart = 0;
    }
}

// A visible progress window is hidden before the question is put, and it is not shown again here.
// Any answer other than Yes counts as non-coding.
bool AskCoding(TRuntimeProgress *AProgress)
{
    if (AProgress && AProgress->GetVisible())
        AProgress->Hide();
    return UserQuestions().AskYesNo(QString::fromLatin1(CodingQuestion)) == TQuestionAnswer::Yes;
}

// Looks at the site marks, not at the domain list, so it is false until DomainMarks has been set.
bool HasCodingDomain(const TD_InputSeqData &AData)
{
    return AData.DomainMarks && AData.DomainMarks->HasCodingDomain();
}

// Why protein-coding data opened as non-coding, and how to make them coding.
QString NotCodingMessage(const QString &AReason)
{
    return AReason +
           QStringLiteral(
               ", so the sequences were opened as non-coding nucleotide data: Translate, the "
               "genetic code table and Codon Usage are not available. To use them, mark a gene "
               "or domain as protein-coding with \"Select & Edit Genes/Domains\" in the "
               "Sequence Data Explorer.");
}

// The genetic code of coding data: the one named (unknown names raise), or the
// dialog's choice. False when the dialog was not answered with OK.
bool ChooseGeneticCode(TGeneticCodeChoice &AChoice, const QString &ANamed)
{
    if (!ANamed.isEmpty()) {
        AChoice.SetCodeTableName(ANamed);
        return true;
    }
    // With no dialog registered the result is false, the same as a cancelled dialog.
    IGeneticCodeDialog *dialog = DataOpenHooks().GeneticCode;
    return dialog && dialog->ExecuteGeneticCode(AChoice);
}

// Coding flag and genetic code. ARevertOnCancel: a cancelled dialog makes the
// data non-coding, and the user is told why the codon actions stay off.
void SetUpGeneticCode(TD_InputSeqData &AData, const QString &ANamed, bool ARevertOnCancel)
{
    // Starts from non-coding, so each early return below leaves the data that way. IsNuc and the
    // domain marks must already be set.
    AData.IsCoding = false;
    if (!AData.IsNuc)
        return;
    // No coding domain means no genetic code is asked for. The user is warned only if the file
    // named one, since that name is then left unused.
    if (!HasCodingDomain(AData)) {
        if (!ANamed.isEmpty())
            ShowWarningMessage(NotCodingMessage(
                QStringLiteral("The file names the genetic code \"%1\", but none of "
                               "its genes or domains is marked protein-coding")
                    .arg(ANamed)));
        return;
    }
    AData.IsCoding = true;
    TGeneticCodeChoice choice;
    // The name is tried first, so a file that names its code never opens the dialog. When the
    // dialog is cancelled and ARevertOnCancel is false, the data stay coding and use the table
    // that a newly made TGeneticCodeChoice holds.
    if (!ChooseGeneticCode(choice, ANamed) && ARevertOnCancel) {
        SetFirstDomainCoding(AData, false);
        AData.IsCoding = false;
        ShowWarningMessage(NotCodingMessage(QStringLiteral("No genetic code was chosen")));
    }
    // IsCoding is tested again because the cancelled case above has just cleared it; other domains
    // may still be marked as coding.
    if (HasCodingDomain(AData) && AData.IsCoding) {
        AData.CodeTableName = choice.GetCodeTableName();
        AData.SetCodeTable(choice.GetCodeTable());
    }
}

// A zero character means that the reader gave no symbol, and the data set keeps the one it has.
// For example, a gap of '-' with a missing symbol of 0 changes GapSym only.
void SetSymbols(TD_InputSeqData &AData, char AGap, char AMissing, char AIdentical)
{
    if (AGap)
        AData.GapSym = AGap;
    if (AMissing)
        AData.MissSym = AMissing;
    if (AIdentical)
        AData.IdenSym = AIdentical;
}

// The last step of every sequence builder. Initialize runs on the filled set before it becomes
// active. ABuilt is moved from here, so a builder must not touch its holder or data reference
// afterwards.
void Finish(TBuiltSeqData &ABuilt, TRuntimeProgress *AProgress, bool ACreateExplorers)
{
    Status(AProgress, QStringLiteral("Organizing sequence information"));
    ABuilt.Data->Initialize();
    ActivateSeqData(std::move(ABuilt), ACreateExplorers);
}

} // namespace

void BuildSeqDataFromLexer(TLexSeq &ALexer, TRuntimeProgress *AProgress, bool ACreateExplorers)
{
    TBuiltSeqData built = NewSeqData(ALexer.FileName(), ALexer.Title(), ALexer.Description());
    TD_InputSeqData &d = *built.Data;
    FillTaxa(
        d, ALexer.NTaxa(), ALexer.NSites(),
        [&ALexer](int i) {
            return TTaxonText{ALexer.GetOtuName(i),     ALexer.GetGroupName(i),
                              ALexer.GetSpeciesName(i), ALexer.GetPopulationName(i),
                              ALexer.IsOutgroup(i),     ALexer.GetSequence(i)};
        },
        AProgress, QStringLiteral("Setting up Sequence/group names"));
    Status(AProgress, QStringLiteral("Setting up genes/domains information"));
    // Counted while the lexer still holds its domains; TakeDomains below hands them over. The site
    // marks are likewise built before either is taken.
    const int definedDomains = ALexer.GetNoOfDomains();
    ALexer.BuildSiteMarks();
    d.AllDomainInfo = ALexer.TakeDomains();
    d.DomainMarks = ALexer.TakeSiteMarks();
    d.IsNuc = ALexer.DataType() == snNucleotide;
    d.IsAmino = ALexer.DataType() == snProtein;
    // The question comes last in the condition, so it is put only when the file leaves the matter
    // open: nucleotide data, fewer than two defined domains and no format statement seen. A file
    // with three domains is never asked about.
    if (d.IsNuc && definedDomains < 2 && !ALexer.FormatSeen() && AskCoding(AProgress))
        SetFirstDomainCoding(d, true);
    // If a format statement was seen, cancelling the code dialog does not turn the data
    // non-coding.
    SetUpGeneticCode(d, ALexer.CodeTableName(), !ALexer.FormatSeen());
    SetSymbols(d, ALexer.GapSym(), ALexer.MissingSym(), ALexer.IdenticalSym());
    Finish(built, AProgress, ACreateExplorers);
}

void BuildSeqDataFromNexus(std::shared_ptr<TNexusFile> AFile, TRuntimeProgress *AProgress,
                           bool ACreateExplorers)
{
    const TCharactersBlock *block = AFile->CurrentCharactersBlock();
    if (!block)
        throw EVexaError(QStringLiteral("No CHARACTERS block was found in the NEXUS file"));
    TBuiltSeqData built =
        NewSeqData(AFile->FileName(), QStringLiteral("NEXUS file"), block->Title());
    TD_InputSeqData &d = *built.Data;
    // The site count comes from the block while the rows come from this list, so a row whose
    // length disagrees with the block is refused in FillTaxa.
    const std::unique_ptr<TSequenceList> list = NexusBlockToSequenceList(*block);
    FillTaxa(
        d, list->Count(), block->NumSites(),
        [&list](int i) {
            // A copy, so cleaning the name does not alter the list.
            QString name = list->Items(i)->SeqName;
            StripInvalidChars(name);
            return TTaxonText{name, {}, {}, {}, false, list->Items(i)->RawText().toUtf8()};
        },
        AProgress, QStringLiteral("Setting up sequence information"));
    Status(AProgress, QStringLiteral("Setting up genes/domains information"));
    AddDefaultDataDomain(d);
    d.IsNuc = block->DataType() == snNucleotide || block->DataType() == snCoding;
    d.IsAmino = block->DataType() == snProtein;
    SetFirstDomainCoding(d, d.IsNuc && block->ContainsCodingNuc());
    // No code name is passed on, so coding data open the dialog, and cancelling it makes them
    // non-coding.
    SetUpGeneticCode(d, QString(), true);
    // A symbol outside Latin-1 converts to 0, which SetSymbols treats as not given.
    SetSymbols(d, block->GapSymbol().toLatin1(), block->MissingSymbol().toLatin1(),
               block->IdenticalSymbol().toLatin1());
    // AFile is empty after this move; the data set's share keeps the parsed file alive.
    d.NexusFile = std::move(AFile);
    Finish(built, AProgress, ACreateExplorers);
}

void BuildSeqDataFromFasta(const TDataFileInfo &AInfo, const QStringList &ANames,
                           const std::vector<QByteArray> &ASequences, TRuntimeProgress *AProgress,
                           bool ACreateExplorers)
{
    TBuiltSeqData built = NewSeqData(AInfo.FileName, QStringLiteral("fasta file"), QString());
    TD_InputSeqData &d = *built.Data;
    // The first sequence sets the length that all the others must match. ANames and ASequences
    // must be equally long, as the number of names decides how many sequences are read.
    const int sites = ASequences.empty() ? 0 : int(ASequences.front().size());
    FillTaxa(
        d, int(ANames.size()), sites,
        [&](int i) { return TTaxonText{ANames[i], {}, {}, {}, false, ASequences[i]}; }, AProgress,
        QStringLiteral("Setting up Sequence/group names"));
    Status(AProgress, QStringLiteral("Setting up genes/domains information"));
    AddDefaultDataDomain(d);
    d.IsNuc = AInfo.DataType == snNucleotide || AInfo.DataType == snCoding;
    d.IsAmino = AInfo.DataType == snProtein;
    if (AInfo.DataType == snNucleotide && AskCoding(AProgress))
        SetFirstDomainCoding(d, true);
    SetUpGeneticCode(d, QString(), true);
    SetSymbols(d, AInfo.GapSym, AInfo.MissingSym, AInfo.IdenticalSym);
    Finish(built, AProgress, ACreateExplorers);
}

void BuildSeqDataFromSequenceList(const QString &AFileName, bool AIsNucleotide,
                                  const TSequenceList &AList, const QString &ACodeTableName,
                                  const QString &ACodeTable, TRuntimeProgress *AProgress)
{
    // The data set does not name the session file: it is no data file to save back to.
    TBuiltSeqData built = NewSeqData(QString(), QStringLiteral("fasta file"), QString());
    // Only the holder gets the session's name, so activation still knows where the data came from.
    built.FileName = AFileName;
    TD_InputSeqData &d = *built.Data;
    const int sites = AList.Count() > 0 ? AList.Items(0)->NoOfSites() : 0;
    FillTaxa(
        d, AList.Count(), sites,
        [&AList](int i) {
            return TTaxonText{AList.Items(i)->SeqName,           {}, {}, {}, false,
                              AList.Items(i)->SeqData().toUtf8()};
        },
        AProgress, QStringLiteral("Setting up Sequence/group names"));
    AddDefaultDataDomain(d);
    d.IsNuc = AIsNucleotide;
    d.IsAmino = !AIsNucleotide;
    SetFirstDomainCoding(d, AIsNucleotide && AList.IsCoding);
    // Decided directly, without SetUpGeneticCode: the caller supplies the code, so no dialog or
    // warning appears.
    d.IsCoding = d.IsNuc && HasCodingDomain(d);
    if (d.IsCoding) {
        d.CodeTableName = ACodeTableName;
        // Forces exactly 64 characters, one per codon: a table of 60 gets four '?' added and one
        // of 70 loses its last six. An empty table leaves the data set's own in place.
        if (!ACodeTable.isEmpty())
            d.SetCodeTable(ACodeTable.leftJustified(64, QLatin1Char('?'), true));
    }
    SetSymbols(d, '-', '?', '.');
    Finish(built, AProgress, true);
}

// Taxa and distances are gathered first, and the data set is made only once they are complete.
// Explorers are always requested.
void BuildDistDataFromLexer(TLexDist &ALexer, TRuntimeProgress *AProgress)
{
    TBuiltDistData built;
    built.FileName = ALexer.FileName();
    built.Title = ALexer.Title();
    built.Description = ALexer.Description();
    const int n = ALexer.NTaxa();
    Status(AProgress, QStringLiteral("Setting up taxa/group names"));
    auto taxa = std::make_unique<TAllOtuInfo>();
    taxa->SetNoOfOtus(n);
    for (int i = 0; i < n; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = ALexer.GetOtuName(i);
        otu->GroupName = ALexer.GetGroupName(i);
        otu->IsUsed = true;
        taxa->SetOtu(i, std::move(otu));
        // Row i receives all n distances, the diagonal and both halves included, so the lexer must
        // answer for every ordered pair.
        double *row = taxa->AllocateDistRow(i);
        for (int j = 0; j < n; ++j)
            row[j] = ALexer.GetDistance(i, j);
    }
    if (AProgress)
        AProgress->UpdateRunStatusInfo(QStringLiteral("Current"),
                                       QStringLiteral("Organizing distance information"));
    built.ViewState = std::make_unique<TVS_DistDataExplorer>();
    built.Data = std::make_unique<TD_InputDistdata>(built.ViewState.get());
    built.Data->NoOfTaxa = n;
    built.Data->OtuInfos = std::move(taxa);
    built.Data->Initialize();
    ActivateDistData(std::move(built), true);
}
