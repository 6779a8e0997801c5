/*
 * Copies the names and tables of the code-table file into two lists with matching indexes, and
 * keeps one index that selects from both.
 */
#include "datafiles/GeneticCodeChoice.h"

#include "foundation/CodeTables.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"

TGeneticCodeChoice::TGeneticCodeChoice()
{
    const int count = CodeTableCount();
    for (int i = 0; i < count; ++i) {
        QString name, table;
        CodeTableNameAt(name, i);
        CodeTableAt(table, i);
        FNames << name;
        FTables << table;
    }
}

void TGeneticCodeChoice::SetSelectedIndex(int AIndex)
{
    // An index outside the list is ignored, so the former selection stays and FSelected never
    // turns negative; the getters therefore test only the upper bound.
    if (AIndex >= 0 && AIndex < FNames.size())
        FSelected = AIndex;
}

QString TGeneticCodeChoice::GetCodeTable() const
{
    return FSelected < FTables.size() ? FTables[FSelected] : QString();
}

QString TGeneticCodeChoice::GetCodeTableName() const
{
    return FSelected < FNames.size() ? FNames[FSelected] : QString();
}

void TGeneticCodeChoice::SetCodeTableName(const QString &AName)
{
    const QString wanted = SpacesToUnderscores(AName);
    for (int i = 0; i < FNames.size(); ++i)
        if (SpacesToUnderscores(FNames[i]).compare(wanted, Qt::CaseInsensitive) == 0) {
            FSelected = i;
            return;
        }
    // Reached only without a match, with FSelected unchanged.
    throw EVexaError(QStringLiteral("Code Table : ") + AName + QStringLiteral(" was not found."));
}
