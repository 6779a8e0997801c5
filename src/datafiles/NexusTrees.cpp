/*
 * Passes the translated trees of a block to the Newick import of a tree list, then carries over
 * their rooting. The target list is emptied first and again on failure, so a false result leaves
 * no trees behind.
 */
#include "datafiles/NexusTrees.h"

#include "datafiles/NexusBlock.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"

bool NexusBlockToTreeList(const TTreeBlock &ABlock, TTreeList &ATrees, const QStringList *ATaxa,
                          QString &AError)
{
    ATrees.Clear();
    AError.clear();
    const std::vector<TNexusTree> &trees = ABlock.Trees();
    if (trees.empty()) {
        AError = QStringLiteral("The %1 holds no tree that could be read.").arg(ABlock.Title());
        return false;
    }
    QStringList text;
    for (const TNexusTree &tree : trees)
        text << tree.TranslatedNewick;
    QStringList taxa;
    // Labels lose their quotes before they are handed to the import; without ATaxa the import gets
    // nullptr.
    if (ATaxa)
        for (const QString &label : *ATaxa)
            taxa << UnquotedLabel(label);
    bool ok = false;
    try {
        ok = ATrees.ImportFromNewick(text.join(QLatin1Char('\n')), ATaxa ? &taxa : nullptr, false);
        // Set on success too, so the return value, not an empty AError, tells the outcome.
        AError = ATrees.NewickImportError();
    } catch (const EVexaError &e) {
        AError = e.message();
    }
    if (!ok) {
        ATrees.Clear();
        if (AError.isEmpty())
            AError = QStringLiteral("The trees of the %1 could not be read.").arg(ABlock.Title());
        return false;
    }
    const TNexusRooting rooting = trees.front().Rooting;
    // The list has one rooting flag for all trees, so it is set only when they agree on a stated
    // rooting; otherwise it stays as the import left it.
    const bool sameRooting =
        std::all_of(trees.begin(), trees.end(),
                    [rooting](const TNexusTree &t) { return t.Rooting == rooting; });
    if (sameRooting && rooting != TNexusRooting::Unspecified)
        ATrees.isRooted = rooting == TNexusRooting::Rooted;
    return true;
}
