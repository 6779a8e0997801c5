/*
 * Drives a gene-duplication search from the choice of trees to the finished result. Each step gets
 * its input through the ports, updates the wizard's trees, species map and root flags, and sets
 * FStep to what comes next. The gene tree is held twice and both are updated together:
 * FGeneTreeList goes to the search, while the record's original list supplies the taxa for
 * mapping. LaunchSearch hands the record, the gene tree and its nodes over to a thread, so a new
 * search needs a gene tree loaded again. When the thread ends, its terminator puts the result
 * trees into the record and passes that to Present.
 */
#include "treewindows/genedup/GeneDuplicationsWizard.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/ThreadTerminators.h"
#include "treesearch/GeneDuplicationThread.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

const char *const ErrorPrefix = "Oh no! An error has occurred: ";
const char *const RootErrorPrefix = "Oh no! an error occurred: ";

QString Cleaned(QString AText)
{
    StripInvalidCharsAndTrim(AText);
    return AText;
}

// The split is at the first '=', so "a=b=c" gives the species "b=c" and TaxonPart gives "a".
// Without an '=' indexOf returns -1, and both helpers then return the whole line.
QString SpeciesPart(const QString &ALine)
{
    return ALine.mid(ALine.indexOf(QLatin1Char('=')) + 1);
}
QString TaxonPart(const QString &ALine)
{
    return ALine.left(ALine.indexOf(QLatin1Char('=')));
}

// Sorting and comparing by the same case-insensitive rule puts equal names side by side, which
// std::unique needs because it drops only adjacent repeats. "Homo", "mus", "HOMO" leaves two
// entries; which spelling of the first survives is not fixed, as std::sort is not stable.
QStringList SortedUnique(QStringList AList)
{
    std::sort(AList.begin(), AList.end(), [](const QString &A, const QString &B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    AList.erase(std::unique(AList.begin(), AList.end(),
                            [](const QString &A, const QString &B) {
                                return A.compare(B, Qt::CaseInsensitive) == 0;
                            }),
                AList.end());
    return AList;
}

// The current directory belongs to the whole process, so relative paths used anywhere afterwards
// resolve against this folder.
void ChangeToFolderOf(const QString &AFileName)
{
    QDir::setCurrent(QFileInfo(AFileName).absolutePath());
}

// Ends the gene-duplication search in the main thread: a failure is shown,
// a stop shows nothing, a result goes to the presenter.
class TGeneDupThreadTerminator : public TThreadTerminator
{
public:
    TGeneDupThreadTerminator(TAnalysisRecordPtr AInfo,
                             std::function<void(TAnalysisRecordPtr)> APresent)
        : TThreadTerminator(std::move(AInfo), {}), FPresent(std::move(APresent))
    {
    }

    void OnThreadDone(TTreeSearchThread &ASender)
    {
        auto *thread = qobject_cast<TGeneDuplicationThread *>(&ASender);
        TAnalysisInfo *info = FInfo.get();
        try {
            if (!thread || !info)
                return;
            // Tested before the cancel below, so an unfinished run that was stopped but also left
            // an error message is shown as a failure.
            if (!thread->Done() && !thread->ErrorMessage().isEmpty()) {
                if (info->MyProgress)
                    info->MyProgress->Hide();
                MessageSink().ShowError(thread->ErrorText(), 0);
                return;
            }
            // A finished search with no trees in its result ends as quietly as a stopped one:
            // nothing reaches the presenter.
            if (thread->Canceled() || !thread->Done() || !thread->ResultTreeList() ||
                thread->ResultTreeList()->NoOfTrees() == 0)
                return;
            if (info->MyProgress) {
                info->MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                                      QStringLiteral("Preparing display..."));
                info->MyProgress->Refresh();
            }
            // The record gets a list of its own instead of a pointer to the thread's, since the
            // thread is launched with FreeOnTerminate and does not outlast its end.
            auto list = std::make_unique<TTreeList>();
            list->Assign(*thread->ResultTreeList());
            info->SetMyOriTreeList(std::move(list));
            // This gives the record away. The plain pointer info was taken from FInfo earlier and
            // must not be used after this call.
            if (FPresent)
                FPresent(std::move(FInfo));
        } catch (const EVexaError &e) {
            MessageSink().ShowError(QLatin1String(ErrorPrefix) + e.message(), 0);
        } catch (const std::exception &e) {
            MessageSink().ShowError(QLatin1String(ErrorPrefix) + QString::fromUtf8(e.what()), 0);
        }
        ReleaseRecord();
    }

private:
    std::function<void(TAnalysisRecordPtr)> FPresent;
};

} // namespace

TGeneDuplicationsWizard::TGeneDuplicationsWizard(IGeneDupWizardPorts &APorts) : FPorts(APorts) {}

TGeneDuplicationsWizard::~TGeneDuplicationsWizard() = default;

void TGeneDuplicationsWizard::Fail(const QString &APrefix, const QString &AMessage)
{
    FPorts.ShowMessage(APrefix + AMessage);
}

// The flag lives in the record and not in the wizard, so it reads as false before a gene tree is
// loaded and again once LaunchSearch has moved the record out.
bool TGeneDuplicationsWizard::UsedSpeciesTree() const
{
    return FInfo && FInfo->GeneDupsInfo() && FInfo->GeneDupsInfo()->UsedSpeciesTree;
}

// The wizard's own flag changes even without a record, but the record's copy and the notice to the
// ports need one. A caller that replaces FInfo has to call this after the new record is in place,
// or that record would miss the flag.
void TGeneDuplicationsWizard::SetGeneTreeRooted(bool AValue)
{
    FGeneTreeRooted = AValue;
    if (FInfo) {
        FInfo->EnsureGeneDupsInfo().GeneTreeRooted = AValue;
        FPorts.FlagsChanged(*FInfo);
    }
}

void TGeneDuplicationsWizard::SetSpeciesTreeRooted(bool AValue)
{
    FSpeciesTreeRooted = AValue;
    if (FInfo) {
        FInfo->EnsureGeneDupsInfo().SpeciesTreeRooted = AValue;
        FPorts.FlagsChanged(*FInfo);
    }
}

void TGeneDuplicationsWizard::SetUsedSpeciesTree(bool AValue)
{
    if (FInfo) {
        FInfo->EnsureGeneDupsInfo().UsedSpeciesTree = AValue;
        FPorts.FlagsChanged(*FInfo);
    }
}

// Links the first tree of FGeneTreeList into FGeneNodes. LinkNodes is given species names, so the
// taxon names are added afterwards; this relies on the first NoOfOTUs nodes being the taxa in list
// order. The last node is taken as the root. Nodes carry the species names of the moment they are
// built, so a changed map calls for a rebuild.
void TGeneDuplicationsWizard::BuildGeneNodes()
{
    const TTreeList &list = *FGeneTreeList;
    QStringList species;
    for (int i = 0; i < list.NoOfOTUs(); ++i)
        species << list.SpeciesName(i);
    TGeneDuplicationThread::LinkNodes(*list.Items(0), species, FGeneNodes);
    for (int i = 0; i < list.NoOfOTUs(); ++i)
        FGeneNodes[size_t(i)]->TaxonName = list.OTUName(i);
    if (!FGeneNodes.empty())
        FGeneNodes.back()->IsRoot = true;
}

// In a species tree the taxa are the species, so OTUNames goes in directly and no separate taxon
// names are set on the nodes.
void TGeneDuplicationsWizard::BuildSpeciesNodes()
{
    TGeneDuplicationThread::LinkNodes(*FSpeciesTreeList->Items(0), FSpeciesTreeList->OTUNames,
                                      FSpeciesNodes);
    if (!FSpeciesNodes.empty())
        FSpeciesNodes.back()->IsRoot = true;
}

// The map's species onto both tree lists (and so onto the gene nodes).
void TGeneDuplicationsWizard::ApplySpeciesMap()
{
    for (const QString &line : FSpeciesMap) {
        const QString taxon = TaxonPart(line), species = SpeciesPart(line);
        // Both arguments are strings, so the compiler would not notice them swapped: the species
        // comes first, the taxon second.
        FInfo->MyOriTreeList()->SetSpeciesNameForOtu(species, taxon);
        FGeneTreeList->SetSpeciesNameForOtu(species, taxon);
    }
    // Gene nodes are kept only while the gene tree counts as rooted. Those built earlier hold the
    // former species names and are linked anew; an unrooted gene tree goes to the search without
    // nodes.
    if (FGeneTreeRooted)
        BuildGeneNodes();
}

// The record and its list are built in locals and reach the members only after the file has
// parsed, so a cancelled dialog, a missing file or a failed import leaves the previous gene tree,
// map and step as they were.
bool TGeneDuplicationsWizard::LoadGeneTree()
{
    try {
        const QString file = FPorts.AskTreeFile(QStringLiteral(
            "Please select the gene tree file in which to search for gene duplications"));
        if (file.isEmpty())
            return false;
        if (!QFileInfo::exists(file))
            throw EVexaError(QStringLiteral("The specified gene tree file does not exist"));
        auto info = std::make_unique<TAnalysisInfo>();
        info->DataFilename = FPorts.ActiveDataFileName();
        // Without data open the gene tree's file is what the result names.
        info->UserTreeFile = file;
        info->EnsureGeneDupsInfo();
        TProcessPack request;
        request.AddProcessType(ppInferGeneDups);
        info->SetMyProcessPack(request);
        info->MyTreePack = std::make_unique<TTreePack>();
        info->InitialUsrOperation = dtdoGeneDupInference;
        auto list = std::make_unique<TTreeList>();
        if (!list->ImportFromNewickFile(file, nullptr, false)) {
            const QString why = list->NewickImportError();
            throw EVexaError(why.isEmpty() ? QStringLiteral("failed to parse gene tree") : why);
        }
        // Two taxa are the minimum; a file that yields no tree or a single taxon is refused with
        // the same text as an unexplained parse failure.
        if (list->NoOfTrees() == 0 || list->NoOfOTUs() < 2)
            throw EVexaError(QStringLiteral("failed to parse gene tree"));
        info->MyTaxaNames = std::make_unique<QStringList>(list->OTUNames);
        info->NoOfSeqs = list->NoOfOTUs();
        // The wizard's working list is filled before the move below hands list to the record. From
        // here on each side has its own list, and later steps must change both.
        FGeneTreeList = std::make_unique<TTreeList>();
        FGeneTreeList->Assign(*list);
        info->SetMyOriTreeList(std::move(list));
        FInfo = NewAnalysisRecord(std::move(info));
        FGeneTreeFromFile = true;
        // The map and the nodes refer to the taxa of the previous gene tree, so they go before the
        // new tree's own root is considered. If the file has no root, the flag stays false and the
        // wizard comes to gdsRootGeneTree after the species tree step.
        FSpeciesMap.clear();
        FGeneNodes.clear();
        FGeneTreeRooted = false;
        if (FGeneTreeList->isRooted) {
            BuildGeneNodes();
            SetGeneTreeRooted(true);
        }
        ChangeToFolderOf(file);
        FStep = gdsMapSpeciesNames;
        return true;
    } catch (const EVexaError &e) {
        Fail(QLatin1String(ErrorPrefix), e.message());
    } catch (const std::exception &e) {
        Fail(QLatin1String(ErrorPrefix), QString::fromUtf8(e.what()));
    }
    return false;
}

bool TGeneDuplicationsWizard::MapSpeciesNames()
{
    try {
        if (!FInfo || !FInfo->MyOriTreeList())
            throw EVexaError(QStringLiteral("There is no gene tree to map species names to."));
        const std::optional<QStringList> map =
            FPorts.RunSpeciesMap(FInfo->MyOriTreeList()->OTUNames);
        if (!map)
            return false;
        QStringList lines;
        // Lines are gathered in a local list, so a single blank species rejects the whole map and
        // the former one stays in force. Only the species part is cleaned; the taxon part is kept
        // exactly, because it is used to find the taxon in the tree lists.
        for (const QString &line : *map) {
            const QString species = Cleaned(SpeciesPart(line));
            if (species.isEmpty())
                throw EVexaError(QStringLiteral("All taxa require a species name"));
            lines << TaxonPart(line) + QLatin1Char('=') + species;
        }
        FSpeciesMap = lines;
        FPorts.SetExplorerSpeciesNames(FSpeciesMap);
        ApplySpeciesMap();
        FStep = gdsLoadSpeciesTree;
        return true;
    } catch (const EVexaError &e) {
        Fail(QLatin1String(ErrorPrefix), e.message());
    } catch (const std::exception &e) {
        Fail(QLatin1String(ErrorPrefix), QString::fromUtf8(e.what()));
    }
    return false;
}

// The check runs one way: each gene species must occur in the species tree, while extra species
// there are accepted. With gene species Mus and Rana and a species tree of Homo and Mus, Mus is
// found and Rana ends up in ADetails. A false result with ADetails empty means that a tree or the
// gene tree's species names were not there to compare.
bool TGeneDuplicationsWizard::ValidateSpeciesTree(QString &ADetails) const
{
    ADetails.clear();
    if (!FGeneTreeList || !FGeneTreeList->HasSpeciesNames() || !FSpeciesTreeList)
        return false;
    QStringList gene;
    for (int i = 0; i < FGeneTreeList->NoOfOTUs(); ++i)
        gene << Cleaned(FGeneTreeList->SpeciesName(i));
    QStringList species;
    for (const QString &name : FSpeciesTreeList->OTUNames)
        species << Cleaned(name);
    species = SortedUnique(species);
    for (const QString &name : SortedUnique(gene)) {
        const bool found = std::any_of(species.begin(), species.end(), [&name](const QString &S) {
            return S.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!found) {
            ADetails =
                QStringLiteral("A species from the gene tree is not found in the species tree: ") +
                name;
            return false;
        }
    }
    return true;
}

bool TGeneDuplicationsWizard::LoadSpeciesTree()
{
    try {
        // The species tree is marked as unused before the dialog opens and as used only after
        // validation. Cancelling therefore leaves the search without a species tree, even if an
        // earlier one had been accepted.
        FSpeciesTreeFileName.clear();
        SetUsedSpeciesTree(false);
        const QString file =
            FPorts.AskTreeFile(QStringLiteral("Please select the species tree newick file to use"));
        if (file.isEmpty())
            return false;
        // The species tree may hold more species than the genes have, so its
        // taxa are read as they stand and checked against the map below.
        auto list = std::make_unique<TTreeList>();
        if (!QFileInfo::exists(file) || !list->ImportFromNewickFile(file, nullptr, false) ||
            list->NoOfTrees() == 0)
            throw EVexaError(QStringLiteral(
                "Failed to parse the species tree. Either it is not formatted correctly or the "
                "provided species names do not match those in the tree file"));
        // ValidateSpeciesTree reads the member, so the new list has to be stored before the check
        // and is thrown away again if the check fails.
        FSpeciesTreeList = std::move(list);
        QString details;
        if (!ValidateSpeciesTree(details)) {
            FSpeciesTreeList.reset();
            FPorts.ShowMessage(QStringLiteral("Failed to validate the provided species tree: ") +
                               details);
            return false;
        }
        FSpeciesTreeFileName = file;
        SetUsedSpeciesTree(true);
        FSpeciesTreeList->SetSpeciesNames(FSpeciesTreeList->OTUNames);
        // LaunchSearch builds species nodes only when this array is empty; nodes left from an
        // earlier species tree would be searched in place of the new one's.
        FSpeciesNodes.clear();
        FSpeciesTreeRooted = false;
        if (FSpeciesTreeList->isRooted) {
            BuildSpeciesNodes();
            SetSpeciesTreeRooted(true);
        }
        ChangeToFolderOf(file);
        // Goes to the first root still missing. An unrooted gene tree comes first even when the
        // species tree is unrooted too, because StepAfterGeneRoot leads on to the species tree
        // from there.
        if (!FGeneTreeRooted)
            FStep = gdsRootGeneTree;
        else if (!FSpeciesTreeRooted)
            FStep = gdsRootSpeciesTree;
        else
            FStep = gdsLaunch;
        return true;
    } catch (const EVexaError &e) {
        FSpeciesTreeList.reset();
        SetUsedSpeciesTree(false);
        Fail(QLatin1String(ErrorPrefix), e.message());
    } catch (const std::exception &e) {
        FSpeciesTreeList.reset();
        SetUsedSpeciesTree(false);
        Fail(QLatin1String(ErrorPrefix), QString::fromUtf8(e.what()));
    }
    return false;
}

// Dropping the list alone would not do: StepAfterGeneRoot decides by the flag in the record, not
// by whether a species tree list exists.
void TGeneDuplicationsWizard::SkipSpeciesTree()
{
    SetUsedSpeciesTree(false);
    FSpeciesTreeList.reset();
    FSpeciesNodes.clear();
    FStep = FGeneTreeRooted ? gdsLaunch : gdsRootGeneTree;
}

TGDWizardStep TGeneDuplicationsWizard::StepAfterGeneRoot() const
{
    return UsedSpeciesTree() && !FSpeciesTreeRooted ? gdsRootSpeciesTree : gdsLaunch;
}

bool TGeneDuplicationsWizard::RootTree(bool AGeneTree)
{
    try {
        TTreeList *list = AGeneTree ? FGeneTreeList.get() : FSpeciesTreeList.get();
        if (!list || list->NoOfTrees() == 0)
            throw EVexaError(AGeneTree ? QStringLiteral("There is no gene tree to root.")
                                       : QStringLiteral("There is no species tree to root."));
        // The window works on this separate list. The wizard's own list is replaced only when the
        // window returns 1 and the number of taxa is unchanged, so a cancel or a failure leaves
        // the tree and its root flag alone.
        TTreeList working;
        working.Assign(*list);
        QStringList species;
        for (int i = 0; i < list->NoOfOTUs(); ++i)
            species << list->SpeciesName(i);
        if (FPorts.RunRootingWindow(working, species, AGeneTree) != 1)
            return false;
        if (working.NoOfTrees() == 0 || working.NoOfOTUs() != list->NoOfOTUs())
            throw EVexaError(
                QStringLiteral("The rooted tree does not have the taxa of the tree shown."));
        // The taxon order of the rooted tree may differ: species follow the names.
        if (AGeneTree) {
            list->Assign(working);
            list->isRooted = true;
            for (const QString &line : FSpeciesMap)
                list->SetSpeciesNameForOtu(SpeciesPart(line), TaxonPart(line));
            // The order matters: the species names are set first, then the record's list takes
            // over the rooted tree with them, and the nodes are linked last because they pick up
            // the names from FGeneTreeList.
            FInfo->MyOriTreeList()->Assign(*list);
            BuildGeneNodes();
            SetGeneTreeRooted(true);
            // The tree itself now carries the root chosen.
            FInfo->EnsureGeneDupsInfo().GeneDupsRootIndex = -1;
            FStep = StepAfterGeneRoot();
        } else {
            list->Assign(working);
            list->isRooted = true;
            list->SetSpeciesNames(list->OTUNames);
            BuildSpeciesNodes();
            SetSpeciesTreeRooted(true);
            FStep = gdsLaunch;
        }
        return true;
    } catch (const EVexaError &e) {
        Fail(QLatin1String(RootErrorPrefix), e.message());
    } catch (const std::exception &e) {
        Fail(QLatin1String(RootErrorPrefix), QString::fromUtf8(e.what()));
    }
    return false;
}

// The nodes are cleared along with the flag, so nodes from an earlier rooting cannot go to the
// search beside a gene tree marked as unrooted.
void TGeneDuplicationsWizard::SkipRootGeneTree()
{
    SetGeneTreeRooted(false);
    FGeneNodes.clear();
    FStep = StepAfterGeneRoot();
}

// The species nodes are left alone here, unlike the gene nodes above, since a species tree in use
// goes to the search with nodes whether or not its root was confirmed.
void TGeneDuplicationsWizard::SkipRootSpeciesTree()
{
    SetSpeciesTreeRooted(false);
    FStep = gdsLaunch;
}

void TGeneDuplicationsWizard::SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo,
                                              bool AFromExplorer)
{
    try {
        if (!AInfo || !AInfo->MyOriTreeList() || AInfo->MyOriTreeList()->NoOfTrees() == 0)
            throw EVexaError(
                QStringLiteral("The tree explorer has no tree to search for gene duplications."));
        AInfo->EnsureGeneDupsInfo();
        AInfo->InitialUsrOperation = dtdoGeneDupInference;
        // A record that already asks for this analysis keeps its process pack with whatever else
        // it holds; any other gets a new pack with this one request.
        if (!AInfo->MyProcessPack() ||
            !AInfo->MyProcessPack()->ContainsProcessType(ppInferGeneDups)) {
            TProcessPack request;
            request.AddProcessType(ppInferGeneDups);
            AInfo->SetMyProcessPack(request);
        }
        AInfo->NoOfSeqs = AInfo->MyOriTreeList()->NoOfOTUs();
        FGeneTreeFromFile = !AFromExplorer;
        FGeneTreeList = std::make_unique<TTreeList>();
        // The working list is filled while AInfo still owns the record. After the move below AInfo
        // is null, and the record is reached through FInfo.
        FGeneTreeList->Assign(*AInfo->MyOriTreeList());
        FInfo = NewAnalysisRecord(std::move(AInfo));
        FGeneNodes.clear();
        FGeneTreeRooted = false;
        FSpeciesMap.clear();
        const TTreeList &list = *FInfo->MyOriTreeList();
        bool allSpecies = list.HasSpeciesNames();
        // One blank name is enough to make this false. With nine of ten taxa named, the wizard
        // opens at gdsMapSpeciesNames, but the map built below still carries the nine names and an
        // empty species for the tenth.
        for (int i = 0; allSpecies && i < list.NoOfOTUs(); ++i)
            allSpecies = !list.SpeciesName(i).trimmed().isEmpty();
        if (list.HasSpeciesNames())
            for (int i = 0; i < list.NoOfOTUs(); ++i)
                FSpeciesMap << list.OTUName(i) + QLatin1Char('=') + list.SpeciesName(i);
        if (FGeneTreeList->isRooted) {
            SetGeneTreeRooted(true);
            BuildGeneNodes();
        }
        FStep = allSpecies ? gdsLoadSpeciesTree : gdsMapSpeciesNames;
    } catch (const EVexaError &e) {
        Fail(QLatin1String(ErrorPrefix), e.message());
    } catch (const std::exception &e) {
        Fail(QLatin1String(ErrorPrefix), QString::fromUtf8(e.what()));
    }
}

bool TGeneDuplicationsWizard::LaunchSearch()
{
    try {
        if (!FInfo || !FGeneTreeList)
            throw EVexaError(QStringLiteral("There is no gene tree to search."));
        // Checked here as well as in MapSpeciesNames, because SetStep and the names brought by
        // SetAnalysisInfo can lead to the launch without that step having run.
        for (int i = 0; i < FGeneTreeList->NoOfOTUs(); ++i)
            if (FGeneTreeList->SpeciesName(i).trimmed().isEmpty())
                throw EVexaError(QStringLiteral("All taxa require a species name"));
        // Both parts count: a list whose flag is off stays out of the search, and the flag without
        // a list does not turn the species tree on. The answer is kept in a local because
        // UsedSpeciesTree() needs FInfo, which is moved away below.
        const bool species = UsedSpeciesTree() && FSpeciesTreeList;
        // A species tree whose root was not set keeps the root its file gives it.
        if (species && FSpeciesNodes.empty())
            BuildSpeciesNodes();
        TAnalysisInfo &info = *FInfo;
        if (TRuntimeProgress *progress = info.MyProgress) {
            progress->SetDataFileName(info.DataFilename);
            progress->SetCaption(QStringLiteral("Gene Duplication Inference"));
            progress->AddAnalysisOptions(QStringLiteral("Analysis"),
                                         QStringLiteral("Gene Duplication Inference"));
            progress->AddAnalysisOptions(QStringLiteral("No. of Taxa"),
                                         QString::number(FGeneTreeList->NoOfOTUs()));
            progress->AddAnalysisOptions(QStringLiteral("Use Species Tree"),
                                         species ? QStringLiteral("True")
                                                 : QStringLiteral("False"));
            progress->AddAnalysisOptions(QStringLiteral("Gene Tree Rooted"),
                                         FGeneTreeRooted ? QStringLiteral("True")
                                                         : QStringLiteral("False"));
        }
        info.SetIsGeneDupsTree(true);
        auto *thread = new TGeneDuplicationThread(true);
        thread->FreeOnTerminate = true;
        // The taxa are counted now, since SetTrees below takes FGeneTreeList out of the wizard.
        thread->NoOfGeneTaxa = FGeneTreeList->NoOfOTUs();
        thread->GeneTreeRooted = FGeneTreeRooted;
        thread->UseSpeciesTree = species;
        // From here the terminator owns the record and FInfo is empty, which is why the start call
        // below asks terminator->Info() for it. The lambda's shared pointer keeps the terminator
        // alive as long as the thread holds the callback. Present is copied, so setting another
        // presenter later does not affect this run.
        auto terminator = std::make_shared<TGeneDupThreadTerminator>(std::move(FInfo), Present);
        thread->OnTerminate = [terminator](TTreeSearchThread &ASender) {
            terminator->OnThreadDone(ASender);
        };
        thread->SetTrees(std::move(FGeneNodes),
                         species ? std::move(FSpeciesNodes) : TSimpleTreeNodeArray(),
                         std::move(FGeneTreeList), species ? std::move(FSpeciesTreeList) : nullptr);
        // What a moved-from array contains is not guaranteed, and without a species tree
        // FSpeciesNodes was not moved at all. Clearing makes both empty for the next search.
        FGeneNodes.clear();
        FSpeciesNodes.clear();
        FThread = thread;
        StartAnalysisThread(thread, *terminator->Info(), true, true, true);
        return true;
    } catch (const EVexaError &e) {
        Fail(QLatin1String(ErrorPrefix), e.message());
    } catch (const std::exception &e) {
        Fail(QLatin1String(ErrorPrefix), QString::fromUtf8(e.what()));
    }
    return false;
}
