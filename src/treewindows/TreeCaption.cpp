/*
 * Gathers what a caption can say about the shown tree and has the legend engine fill a template
 * with it. MakeTreeCaption chooses and loads the template, then supplies data in two ways: named
 * text variables set by AssignTreeCaptionVariables, and bound objects such as the analysis record
 * and its packs. TTreeViewCaptionSource is the bound object that answers for the window, looking
 * up each property by name. Both ways draw on the same view model and caption facts, and
 * everything must be in place before GenerateLegend runs.
 */
#include "treewindows/TreeCaption.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProcessTypes.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "results/LegendGenerator.h"
#include "treewindows/TreeActionStates.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeViewModel.h"

#include <QFileInfo>

// Maps the operation the user started to the wording used in captions. The texts go out as they
// stand, so changing one changes the captions that print it.
QString AnalysisTypeText(int AOperation)
{
    switch (AOperation) {
    case dtdoNJTree:
        return QStringLiteral("Neighbor Joining");
    case dtdoMETree:
        return QStringLiteral("Minimum Evolution");
    case dtdoMPTree:
        return QStringLiteral("Maximum Parsimony");
    case dtdoUPGMATree:
        return QStringLiteral("UPGMA");
    case dtdoMLTree:
        return QStringLiteral("Maximum Likelihood");
    case dtdoOLSInteriorBranchTest:
        return QStringLiteral("Interior Branch Test");
    // The two variants of an ancestral-sequence operation share one text, here for parsimony and
    // below for likelihood.
    case dtdoMPInferAncSeq:
    case dtdoMPInferAncSeqDrova:
        return QStringLiteral("Infer Ancesteral Sequences with (MP)");
    case dtdoMLInferAncSeq:
    case dtdoMLInferAncSeqDrova:
        return QStringLiteral("Infer Ancesteral Sequences (ML)");
    case dtdoMLPredictLivingSeq:
        return QStringLiteral("Predict Living Sequences by Inferring Ancestral Sequences (ML)");
    case dtdoMPComputeUserTreeBLens:
        return QStringLiteral("Analyze User Tree by Maximum Parsimony");
    case dtdoOLSComputeUserTreeBLens:
        return QStringLiteral("Analyze User Tree by Least Squares");
    case dtdoMLComputeUserTreeBLens:
        return QStringLiteral("Analyze User Tree by Maximum Likelihood");
    case dtdoSarvik:
        return QStringLiteral("Sarvik Method");
    case dtdoEpML:
        return QStringLiteral("Evolutionary Probabilities (ML)");
    // An operation without a wording gives an empty text, not an error, so a newly added operation
    // stays unnamed in captions until it gets a case here.
    default:
        return QString();
    }
}

TTreeViewCaptionSource::TTreeViewCaptionSource(const TTreeViewModel &AModel,
                                               const TTreeCaptionFacts &AFacts)
    : M(AModel), F(AFacts)
{
}

std::optional<QVariant> TTreeViewCaptionSource::CaptionProperty(const QString &AName) const
{
    // Names are compared without regard to case, so "CodonsUsed" finds the property written as
    // "codonsUsed" below.
    auto is = [&](const char *AProp) {
        return AName.compare(QLatin1String(AProp), Qt::CaseInsensitive) == 0;
    };
    const TAnalysisInfo *info = M.AnalysisInfo();
    // The record may be absent; the property then still exists but is empty, which differs from
    // the unknown name at the end.
    if (is("AnalysisType"))
        return QVariant(info ? AnalysisTypeText(info->InitialUsrOperation) : QString());
    if (is("ActiveTabName"))
        return QVariant(F.ActiveTabName);
    // This caption and the two after it are worked out from the shown tree at each request, so
    // they follow a change of tree or display.
    if (is("BLenCaption"))
        return QVariant(BLenCaptionText(M.Tree()));
    if (is("StatPosCaption"))
        return QVariant(StatPosCaptionText(M.Tree()));
    if (is("AncStateCaption"))
        return QVariant(AncStateCaptionText(M.Tree(), F.AncStateMode, F.AncStateExtended));
    if (is("MolecularClockTest"))
        return QVariant(F.MolecularClockTest);
    if (is("codonsUsed"))
        return QVariant(F.CodonsUsed);
    // Tells the caller that this source has no such property, as opposed to one whose value is
    // empty.
    return std::nullopt;
}

namespace {

QString TrueFalse(bool AValue)
{
    return AValue ? QStringLiteral("True") : QStringLiteral("False");
}

// The length and indices of the parsimony tree shown, and how many equally
// parsimonious trees the search found.
void AssignParsimonyCaptionVariables(const TTreeViewModel &M, const TTreePack &ATrees,
                                     TLegendGenerator &L)
{
    TTreeViewModel::TParsimonyFacts facts;
    // Leaves all the parsimony variables unset unless the trees are parsimony trees, the shown
    // tree is an original one and the model can supply its facts. The order matters: facts are
    // read only after the last test has filled them.
    if (!ATrees.DoesContain(ttMP) || !M.IsOriTree(M.Tree()) || !M.OriTreeParsimonyFacts(facts))
        return;
    L.AssignData(QStringLiteral("TreeLength"), FormatFixed(facts.TreeLength, 0));
    // The number of trees and the index of this one are given only when a search was made; a tree
    // supplied by the user has neither.
    if (ATrees.DoesContain(ttInferTree)) {
        L.AssignData(QStringLiteral("NoOfMPTrees"), QString::number(facts.NoOfTrees));
        L.AssignData(QStringLiteral("MPTreeIndex"), QString::number(facts.TreeNumber));
    }
    // The names are matched to facts.Indices by position, so the two orders must stay the same.
    // The loop bound and the array size must change together.
    static const char *const Names[6] = {"CI",     "RI",     "CompositeIndex",
                                         "InfoCI", "InfoRI", "InfoCompositeIndex"};
    for (int i = 0; i < 6; ++i)
        L.AssignData(QString::fromLatin1(Names[i]), FormatFixed(facts.Indices[size_t(i)], 6));
}

} // namespace

void AssignTreeCaptionVariables(const TTreeViewModel &M, const TTreeCaptionFacts &AFacts,
                                TLegendGenerator &L)
{
    const TAnalysisInfo *info = M.AnalysisInfo();
    if (!info)
        return;
    // Either pack can be missing, as can the tree, so each use below tests its pointer first.
    const TTreePack *trees = info->MyTreePack.get();
    const TDistPack *dist = info->MyDistPack.get();
    const TTreeBox *T = M.Tree();
    const int op = info->InitialUsrOperation;
    L.AssignData(QStringLiteral("GeneDupsCitation"), QStringLiteral("Zmasek_Eddy_2001"));
    // Yes-or-no variables are passed as the words True and False; a missing tree counts as False.
    L.AssignData(QStringLiteral("HasBranchLengths"), TrueFalse(T && T->GetIsBranchLength()));
    // The bootstrap tab's consensus is described as itself, not as the tree searched for.
    const bool consensus = T && T == &M.BootTree() && T->TreeIndex() == 0;
    L.AssignData(QStringLiteral("ShowingBootstrapConsensus"), TrueFalse(consensus));
    // The cutoff is set only for the consensus tree itself; for other trees the variable stays
    // unset.
    if (consensus)
        L.AssignData(QStringLiteral("ConsensusCutoff"), QString::number(T->ConsensusValue()));
    // An analyzer marks a likelihood result, whose model details come from it. Without one, the
    // else branch describes the model from the distance pack alone.
    if (const TMLTreeAnalyzer *ml = M.MLAnalyzer()) {
        L.AssignData(QStringLiteral("LogLikelihoodCE"), FormatFixed(ml->GetLogLikelihood(), 2));
        TModelInfo model;
        ml->GetModelInfo(model);
        L.AssignData(QStringLiteral("FullModelName"), model.FullName);
        // Written as a percentage: a proportion of 0.1234 becomes 12.34. The model is consulted
        // only if the distance pack says invariant sites were part of it, otherwise the text is
        // N/A.
        L.AssignData(QStringLiteral("PropOfInvariant"), dist && dist->DoesContain(gdInvar)
                                                            ? FormatFixed(100.0 * model.Invar, 2)
                                                            : QStringLiteral("N/A"));
        // The number of categories is set only together with a gamma parameter; without gamma just
        // the parameter is set, to N/A.
        if (dist && dist->DoesContain(gdGamma)) {
            L.AssignData(QStringLiteral("GammaPara"), FormatFixed(model.Gamma, 4));
            L.AssignData(QStringLiteral("NoOfGCats"), QString::number(model.NoOfRates));
        } else {
            L.AssignData(QStringLiteral("GammaPara"), QStringLiteral("N/A"));
        }
        // Set for clock trees and clock tests alike, from the value the window supplies and not
        // from the analyzer.
        if (trees && (trees->DoesContain(ttClock) || trees->DoesContain(ttClockTest)))
            L.AssignData(QStringLiteral("MolecularClockTest"),
                         FormatFixed(AFacts.MolecularClockTest, 4));
        if (info->ClockType == ctLocal) {
            // The template receives the operation as the name of its constant, so these texts must
            // match the names exactly. Other operations leave the variable unset.
            switch (op) {
            case dtdoRelTimeML:
                L.AssignData(QStringLiteral("Operation"), QStringLiteral("dtdoRelTimeML"));
                break;
            case dtdoRelTimeBLens:
                L.AssignData(QStringLiteral("Operation"), QStringLiteral("dtdoRelTimeBLens"));
                break;
            case dtdoRelTimeLS:
                L.AssignData(QStringLiteral("Operation"), QStringLiteral("dtdoRelTimeLS"));
                break;
            case dtdoGeneDupInference:
                L.AssignData(QStringLiteral("Operation"), QStringLiteral("dtdoGeneDupInference"));
                break;
            default:
                break;
            }
            const TClockLevel level = info->ClockLevel;
            // The level is passed as the number of standard errors, 1 to 3; another value gives
            // Unknown.
            L.AssignData(QStringLiteral("ClockLevel"), level == clOneStdErr   ? QStringLiteral("1")
                                                       : level == clTwoStdErr ? QStringLiteral("2")
                                                       : level == clThreeStdErr
                                                           ? QStringLiteral("3")
                                                           : QStringLiteral("Unknown"));
            L.AssignData(QStringLiteral("MergeRates"), TrueFalse(info->MergeRates));
            // These two describe what the tree currently shows, not what was computed, so the
            // caption has to be made again after the display changes.
            L.AssignData(QStringLiteral("DisplayingDivTimes"),
                         TrueFalse(T && T->ShowDivergenceTimes));
            L.AssignData(QStringLiteral("DisplayingErrorBars"),
                         TrueFalse(T && T->ShowHeightErrBar));
        }
    } else {
        // Of the operations named in the likelihood branch, only these two are passed on when
        // there is no analyzer.
        if (op == dtdoRelTimeBLens)
            L.AssignData(QStringLiteral("Operation"), QStringLiteral("dtdoRelTimeBLens"));
        else if (op == dtdoRelTimeLS)
            L.AssignData(QStringLiteral("Operation"), QStringLiteral("dtdoRelTimeLS"));
        // The number of differences is tested first and wins if both flags are set. Other distance
        // models leave FullModelName unset here.
        if (dist && dist->DoesContain(gdNoOfDiff))
            L.AssignData(QStringLiteral("FullModelName"), QStringLiteral("number of differences"));
        else if (dist && dist->DoesContain(gdPropDist))
            L.AssignData(QStringLiteral("FullModelName"), QStringLiteral("p-distance"));
    }
    if (trees)
        AssignParsimonyCaptionVariables(M, *trees, L);
    if (trees && trees->DoesContain(ttML)) {
        // A likelihood tree was either searched for, and the caption names its starting tree, or
        // supplied by the user, and the caption names its file.
        if (trees->DoesContain(ttInferTree))
            L.AssignData(QStringLiteral("InitialTree"),
                         trees->InitialTreeCaption(info->isAminoAcid()));
        else {
            L.AssignData(QStringLiteral("AnalyzeUserTree"), QStringLiteral("True"));
            // Only the last part of the path is used: data/set1/tree.nwk appears as tree.nwk.
            L.AssignData(QStringLiteral("UserTreeFileName"),
                         QFileInfo(info->UserTreeFile).fileName());
        }
    }
}

bool MakeTreeCaption(const TTreeViewModel &M, const TTreeCaptionFacts &AFacts, TLegendGenerator &L,
                     QString &AHtml)
{
    // Cleared before the first test, so the early refusals below leave the caller with an empty
    // text and not the previous caption.
    AHtml.clear();
    const TAnalysisInfo *info = M.AnalysisInfo();
    // While the user is placing the root no caption is made, and without an analysis record there
    // is nothing to describe.
    if (M.RootingMode || !info)
        return false;
    // The engine has shown why when it answers false.
    if (!L.LoadTemplate(CaptionTemplateFor(*info)))
        return false;
    // Removes the record bound by an earlier caption, since the same engine may be used again; the
    // current record is bound a few lines down.
    L.UnbindData(QStringLiteral("TAnalysisInfo"));
    L.RefreshStyle();
    AssignTreeCaptionVariables(M, AFacts, L);
    L.BindData(*info);
    // For this operation the tree pack is left out, so its properties do not reach the caption.
    if (info->MyTreePack && info->InitialUsrOperation != dtdoRelTimeBLens)
        L.BindData(*info->MyTreePack);
    // The source is a local object that lives until this function returns, which covers the
    // GenerateLegend call below. A source from an earlier call is unbound under its class name
    // before this one takes its place.
    const TTreeViewCaptionSource window(M, AFacts);
    L.UnbindData(window.CaptionClassName());
    L.BindData(window);
    // Parsimony trees do not rest on a distance model, so the distance pack is held back for them.
    // It is bound in other cases, even when there is no tree pack at all.
    if (info->MyDistPack && !(info->MyTreePack && info->MyTreePack->DoesContain(ttMP)))
        L.BindData(*info->MyDistPack);
    return L.GenerateLegend(AHtml);
}
