/*
 * Splits taxon names between two lists and moves them by position or by the lines of a group file.
 */
#include "divtime/wizard/SelectOutgroupTaxa.h"

#include <algorithm>

namespace {

void Move(QStringList &AFrom, QStringList &ATo, std::vector<int> AIndices)
{
    // Sorted and without duplicates, so that removing from the highest index down leaves the lower
    // ones valid. Moving 1 and 3 of A, B, C, D takes D, then B, and the target ends in B, D.
    std::sort(AIndices.begin(), AIndices.end());
    AIndices.erase(std::unique(AIndices.begin(), AIndices.end()), AIndices.end());
    const qsizetype end = ATo.size();
    // From the last to the first, each inserted at the old end: the moved
    // names keep their relative order.
    for (auto it = AIndices.rbegin(); it != AIndices.rend(); ++it) {
        const int i = *it;
        if (i < 0 || i >= AFrom.size())
            continue;
        ATo.insert(end, AFrom[i]);
        AFrom.removeAt(i);
    }
}

} // namespace

void TOutgroupTaxaSplit::SetTaxa(const QStringList &ANames)
{
    IngroupTaxa = ANames;
    OutgroupTaxa.clear();
}

void TOutgroupTaxaSplit::MoveToOutgroup(std::vector<int> AIndices)
{
    Move(IngroupTaxa, OutgroupTaxa, std::move(AIndices));
}

void TOutgroupTaxaSplit::MoveToIngroup(std::vector<int> AIndices)
{
    Move(OutgroupTaxa, IngroupTaxa, std::move(AIndices));
}

QString TOutgroupTaxaSplit::ImportGroupLines(const QStringList &ALines)
{
    for (const QString &line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : line.left(eq);
        const QString value = eq < 0 ? line : line.mid(eq + 1);
        if (!value.isEmpty() && value.compare(QLatin1String("outgroup"), Qt::CaseInsensitive) != 0)
            continue;
        // A name listed twice is no longer in the ingroup the second time, so it stops the import
        // like an unknown one. Names moved before that stay in the outgroup.
        const qsizetype at = IngroupTaxa.indexOf(name);
        if (at < 0)
            return QStringLiteral("Unknown taxon name found: ") + name;
        OutgroupTaxa.append(name);
        IngroupTaxa.removeAt(at);
    }
    return QString();
}
