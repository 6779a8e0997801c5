/*
 * Reads a Newick file picked by the user into the analysis record and reports failure as text, not
 * as an exception. The file is matched against all taxon names of the data first, then against the
 * names in use. If the tree holds taxa not in use, the resolver rewrites the Newick text in the
 * record and the tree list is read again from that text. The text therefore has to be stored
 * before the resolver is called.
 */
#include "divtime/TreeLoader.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/NameLookup.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString CRLF = QStringLiteral("\r\n");

[[noreturn]] void Raise(const QString &AText)
{
    throw EVexaError(AText);
}

QString Cleaned(QString AName)
{
    StripInvalidCharsAndTrim(AName);
    return AName;
}

// Cleaned in the same way as the full name list, so that both compare alike with the names in the
// tree.
QStringList UsedNames(const TAnalysisInfo &AInfo)
{
    QStringList names;
    for (const TOtuInfo &otu : AInfo.MyUsedOtuInfos)
        names.append(Cleaned(otu.Name));
    return names;
}

// Looks in one direction only: a tree over A, B passes against data with A, B, C, while a tree
// holding X does not.
bool HasNameMissingFrom(const TTreeList &ATrees, const QStringList &ANames)
{
    for (const QString &name : ATrees.OTUNames)
        if (IndexOfNameAscii(ANames, name) < 0)
            return true;
    return false;
}

} // namespace

TGuiTreeLoader::TGuiTreeLoader(ITreeFileDialog &ADialog, TUserTreeResolver AResolver)
    : FDialog(ADialog), FResolver(std::move(AResolver))
{
}

bool TGuiTreeLoader::LoadUserTree(TAnalysisInfo &AInfo)
{
    const QString fileName = FDialog.GetOpenFileName(
        QStringLiteral("Please select the newick tree file to load"), QStringLiteral("NWK"),
        QStringLiteral("Newick Files|*.nwk;*.tre|All Files|*.*"), 0, QDir::currentPath());
    if (fileName.isEmpty()) {
        FMessages = QStringLiteral("No tree file specified") + CRLF;
        return false;
    }
    // Errors raised while loading end here, so the caller sees false and finds the reason in the
    // messages.
    try {
        LoadFile(AInfo, fileName);
        return true;
    } catch (const EVexaError &E) {
        FMessages += QStringLiteral("Oh no! An error has occurred: ") + E.message() + CRLF;
    } catch (const std::exception &E) {
        FMessages +=
            QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(E.what()) + CRLF;
    }
    return false;
}

void TGuiTreeLoader::LoadFile(TAnalysisInfo &AInfo, const QString &AFileName)
{
    if (!QFileInfo::exists(AFileName))
        Raise(QStringLiteral("The specified tree file does not exist"));
    const bool haveNames = AInfo.MyTaxaNames && !AInfo.MyTaxaNames->isEmpty();
    QStringList names;
    if (haveNames)
        for (const QString &name : *AInfo.MyTaxaNames)
            names.append(Cleaned(name));
    if (!AInfo.MyOriTreeList())
        AInfo.SetMyOriTreeList(std::make_unique<TTreeList>());
    TTreeList &trees = *AInfo.MyOriTreeList();

    bool loaded = trees.ImportFromNewickFile(AFileName, haveNames ? &names : nullptr, true);
    // The reader numbers taxa by the name list, so a tree over only some of
    // the data's taxa is read on its own and its names checked afterwards.
    if (!loaded && haveNames)
        loaded = trees.ImportFromNewickFile(AFileName, nullptr, true) &&
                 !HasNameMissingFrom(trees, names);
    if (!loaded || trees.NoOfTrees() < 1) {
        // Emptied so that a tree with foreign names, which the second attempt may have read, does
        // not stay in the record.
        trees.Clear();
        Raise(haveNames
                  ? QStringLiteral(
                        "Failed to load the tree file. Please check that the file is formatted "
                        "correctly and taxa names match those in the sequence data")
                  : QStringLiteral(
                        "Failed to load the tree file. Please check that the file is formatted "
                        "correctly"));
    }
    TNewickExportOptions options;
    options.BranchLengths = trees.isBLen();
    options.BootstrapVals = trees.isStats();
    options.NodeLabels = true;
    // Stores the first tree's text, with lengths and support values only if the tree has them. The
    // resolver works on this text.
    AInfo.UserTreeNewick = trees.OutputNewickTreeWithOptions(0, options, 0.0);

    if (haveNames) {
        if (HasNameMissingFrom(trees, UsedNames(AInfo))) {
            // Asked before the resolver and the second import, because the import replaces the
            // list's contents.
            const bool hadLabels = trees.HasInternalNodeLbls();
            // A missing resolver counts as a refusal, so a tree with unused taxa is then rejected.
            if (!FResolver || !FResolver(AInfo, AFileName))
                Raise(QStringLiteral("failed to parse tree file"));
            // The user may have left taxa of the data out of the tree.
            names = UsedNames(AInfo);
            if (!trees.ImportFromNewick(AInfo.UserTreeNewick, &names, false))
                Raise(QStringLiteral("failed to parse tree file"));
            if (hadLabels)
                FMessages +=
                    QStringLiteral(
                        "Note - Unused taxa were pruned from the tree. During this process, all "
                        "internal node labels in the tree were lost") +
                    CRLF;
        }
    }
    // Set last, so the record names this file only when the whole load went through.
    AInfo.UserTreeFile = AFileName;
}
