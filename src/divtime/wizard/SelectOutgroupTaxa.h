#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The outgroup dialog's two lists: taxa moved between the ingroup and the
// outgroup, or named as outgroup in a group file. Moved names keep their
// order after those already in the target list.
class TOutgroupTaxaSplit
{
public:
    // Every name in the ingroup, the outgroup empty.
    void SetTaxa(const QStringList &ANames);
    // The ingroup names at AIndices (positions in IngroupTaxa) into the outgroup.
    void MoveToOutgroup(std::vector<int> AIndices);
    void MoveToIngroup(std::vector<int> AIndices);
    // Lines "name=group": those whose group is "outgroup" (any case) or empty
    // move the name into the outgroup. A name not in the ingroup stops the
    // import; its message is returned ("" when every line was taken).
    QString ImportGroupLines(const QStringList &ALines);

    QStringList IngroupTaxa;
    QStringList OutgroupTaxa;
};
