/*
 * Places one query sequence into a user tree: the query is aligned with each reference, its
 * distances join those among the references, and a least squares run on a worker thread takes over
 * from there. The launch fills one record step by step: options, query, prepared reference sites,
 * tree list, then matrix. The order matters, because the sites and the engine's matrix cover the
 * references alone and the query is added only afterwards. The aligner is a replaceable function
 * kept in one static slot.
 */
#include "launch/run/SarvikLauncher.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/Sequences.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "distance/SeqDistBase.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/DistTreeLaunchers.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/ResolveUserTree.h"
#include "treesearch/SequencePlacement.h"

#include <new>

namespace {

TPlacementAligner &Aligner()
{
    // Built on first use, so an aligner registered while other files' statics are being
    // initialised finds the slot ready. Until one is set the slot is empty and tests as false,
    // which AlignQuery checks.
    static TPlacementAligner aligner;
    return aligner;
}

const QString NotInVisualVersion =
    QStringLiteral("Sarvik analysis is not yet supported in the visual version of VEXA");

// Step 4: the query aligned with each reference by the aligner the request names.
std::unique_ptr<TSequenceList> AlignQuery(TSarvikAnalysisInfo &AInfo, const TProcessPack &ARequest)
{
    TPlacementAlignment a;
    // MUSCLE wins when a request names both aligners, and the profile flag counts only together
    // with it. A request with neither is refused before the sequence data are opened.
    if (ARequest.HasProcessType(ppMuscle))
        a.Method = ARequest.HasProcessType(ppProfileAlignment) ? TPlacementAlignment::MuscleProfile
                                                               : TPlacementAlignment::Muscle;
    else if (ARequest.HasProcessType(ppClustalW))
        a.Method = TPlacementAlignment::ClustalW;
    else
        throw EVexaError(
            QStringLiteral("Sarvik analysis is not yet supported for the visual version of VEXA."));
    if (AInfo.SarvikTargetSequence.trimmed().isEmpty())
        throw EVexaError(QStringLiteral("The query file holds no sequence to place."));
    if (!Aligner())
        throw EVexaError(QStringLiteral(
            "No sequence aligner is available to align the query with the references."));
    TD_InputSeqData &data = OpenSequenceData();
    const std::vector<TOtuInfo *> taxa = UsedTaxa(AInfo);
    const std::vector<QByteArrayView> seqs = SequencesOf(data, taxa);
    a.IsNucleotide = !AInfo.isAminoAcid();
    a.QueryName = AInfo.SarvikTargetName;
    a.Query = AInfo.SarvikTargetSequence.trimmed();
    if (const TProcessPack *pack = AInfo.MyProcessPack())
        a.Settings = pack->Settings;
    // The callback holds AInfo by reference, so an aligner may call it only while the record
    // lives.
    a.ReportStatus = [&AInfo](const QString &, const QString &AValue) {
        ShowRunStatus(AInfo, AValue);
    };
    // Names and sequences are appended in step, so reference k has the same index in both lists
    // and in the aligned pairs.
    for (std::size_t i = 0; i < taxa.size(); ++i) {
        a.ReferenceNames << taxa[i]->Name;
        a.References << QString::fromLatin1(seqs[i].data(), seqs[i].size());
    }
    std::unique_ptr<TSequenceList> pairs = Aligner()(a);
    // Two sequences per reference: with 4 references the aligner has to return 8. Any other count
    // ends the run here, before distances are computed from the pairs.
    if (!pairs || pairs->Count() != 2 * int(taxa.size()))
        throw EVexaError(
            QStringLiteral("The query could not be aligned with every reference sequence."));
    return pairs;
}

} // namespace

TPlacementAligner SetPlacementAligner(TPlacementAligner AAligner)
{
    // The slot is refilled right after the move, and the old aligner goes to the caller, who can
    // put it back later.
    TPlacementAligner previous = std::move(Aligner());
    Aligner() = std::move(AAligner);
    return previous;
}

bool AddTaxonToNewickTree(const QString &ANewick, const QString &AName, QString &AResult)
{
    // "(A,B);" with Q gives "((A,B),Q);", so the query joins beside the whole old tree. Text after
    // the first semicolon is dropped, and AResult stays untouched on failure.
    const QString text = ANewick.trimmed();
    const qsizetype end = text.indexOf(QLatin1Char(';'));
    if (end < 0)
        return false;
    AResult = QLatin1Char('(') + text.left(end) + QLatin1Char(',') + AName + QStringLiteral(");");
    return true;
}

QStringList PlacementTaxaNames(const QStringList &ANames, const QString &ANewName)
{
    // A, B, C with Q becomes Q, A, B, C and, after the swap, C, A, B, Q: the former last name
    // moves to the front. An empty list gives just the new name, swapped with itself.
    QStringList names = ANames;
    names.prepend(ANewName);
    names.swapItemsAt(0, names.size() - 1);
    return names;
}

void ProcessSarvikCommands(const TProcessPack &ARequest)
{
    const TDistTreeDlgOption operation = dtdoSarvik;
    TAnalysisRecordPtr record = NewAnalysisRecord(std::make_unique<TSarvikAnalysisInfo>());
    record->SetMyProcessPack(ARequest);
    record->UseMinMax = !ARequest.HasProcessType(ppSkipMinMax);
    record->InitialUsrOperation = operation;
    record->DataFilename = GetActiveDataFileName();
    record->MyProgress->SetDataFileName(GetActiveDataFileName());
    record->MyProgress->SetDataTitle(GetActiveDataTitle());
    RunLaunch(record, [&] {
        auto &info = static_cast<TSarvikAnalysisInfo &>(*record);
        if (!TakeAnalysisOptions(info, operation))
            return;
        info.LoadQueryFromDataFile(GetActiveDataFileName());
        const std::unique_ptr<TSequenceList> pairs = AlignQuery(info, ARequest);

        ShowRunStatus(info, QStringLiteral("Preparing data for distance based analysis"));
        PrepareDistData(info);
        if (info.NoOfSites < 1)
            RaiseErrorMessage(
                ErrorCodeNoCommonSites,
                QStringLiteral(
                    "No common sites found for computing distances.  This is NOT an error "
                    "with VEXA, please click the help button for an explanation the "
                    "problem."),
                true);

        ShowRunStatus(info, QStringLiteral("Parsing user tree..."));
        if (!ResolveUserTree(info, info.UserTreeFile, info.MyProgress, nullptr, ttNJ, false))
            throw EVexaError(NotInVisualVersion);
        QString newick;
        if (!AddTaxonToNewickTree(info.UserTreeNewick, info.SarvikTargetName, newick)) {
            info.MyProgress->Hide();
            ShowWarningMessage(QStringLiteral("Invalid Newick tree; no semi-colon found."));
            return;
        }
        const QStringList names = PlacementTaxaNames(*info.MyTaxaNames, info.SarvikTargetName);
        auto list = std::make_unique<TTreeList>();
        // The names must hold the query already, because the tree text does. The record receives
        // the list only once at least one tree has been read.
        if (!list->ImportFromNewick(newick, &names, false) || list->NoOfTrees() == 0)
            throw EVexaError(QStringLiteral("The user tree cannot be read: ") +
                             list->NewickImportError());
        info.SetMyOriTreeList(std::move(list));

        ShowRunStatus(info, QStringLiteral("Computing pairwise distances for target sequence..."));
        info.MyProgress->Show();
        info.QueryDistances = ComputeNeighbourDistances(*pairs, *info.MyDistPack, int(info.Flags));

        // NoOfSeqs still counts the references alone here; it is raised only after the query has
        // joined the matrix.
        TDoubleMatrix matrix = NewDistMatrix(info.NoOfSeqs, true);
        ShowRunStatus(info,
                      QStringLiteral("Computing pairwise distances among reference sequences..."));
        try {
            TLaunchDistances distances = NewLaunchDistances(
                info, D_InputSeqData ? D_InputSeqData->GetCodeTable() : QString());
            RunDistanceEngine(*distances.Engine, *info.MyDistPack, info.MyProgress, matrix);
        } catch (const EVexaError &e) {
            // A stop by the user and an error without text pass through unchanged; other failures
            // of the engine are replaced by one general message.
            if (e.helpContext() == ErrorCodeUserStopped || e.message().isEmpty())
                throw;
            throw EVexaError(NotInVisualVersion + QLatin1Char('.'));
        } catch (const std::exception &) {
            throw EVexaError(NotInVisualVersion + QLatin1Char('.'));
        }
        MakeSymmetric(matrix);
        info.MyD = std::move(matrix);
        // The query becomes the last taxon of the matrix and the names, as in the tree.
        info.AddQueryToDistanceMatrix();
        // With 5 references the matrix now has 6 rows, and the count follows it. The copy is taken
        // after the query joined, so both matrices cover the same taxa.
        info.NoOfSeqs = int(info.MyD.size());
        info.MyOriD = info.MyD;
        // The prepared sites hold the references alone, in data order: no
        // data coverage can be read from them for the tree with the query.
        info.MySeqs.clear();

        ShowRunStatus(
            info,
            QStringLiteral("Performing least squares analysis for placements in user tree..."));
        // The record is given away here while info still refers to it, so nothing may use info
        // after this call.
        LaunchOLSPlacementThread(std::move(record));
    });
}
