#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TSequenceList;

// The sequence-placement launcher (ProcessSarvikCommands in
// AnalysisLaunchers.h) aligns the query with every reference sequence,
// adds its distances to the references' matrix and places it into the
// user tree by least squares on a worker thread.

// What the aligner is asked: the query and the reference sequences (letters
// as in the data), the aligner the request names and the data kind.
struct TPlacementAlignment
{
    enum TMethod
    {
        Muscle,
        MuscleProfile,
        ClustalW
    };
    TMethod Method = Muscle;
    bool IsNucleotide = true;
    QString QueryName, Query;
    QStringList ReferenceNames, References;
    // The request's "key=value" settings: the ClustalW options.
    QStringList Settings;
    // Where the aligner reports its progress (a name and a text).
    std::function<void(const QString &AName, const QString &AValue)> ReportStatus;
};
// Answers with the pairs aligned, query first: sequences 2k and 2k + 1 are
// the query and reference k. Failures are raised. The aligners register
// one at start-up; without one a placement says that it cannot align.
using TPlacementAligner =
    std::function<std::unique_ptr<TSequenceList>(const TPlacementAlignment &)>;
TPlacementAligner SetPlacementAligner(TPlacementAligner AAligner);

// "(" + the tree before its first ";" + "," + AName + ");"; false when the
// trimmed text holds no ";".
bool AddTaxonToNewickTree(const QString &ANewick, const QString &AName, QString &AResult);
// The taxon names with ANewName last, as the placement orders the taxa:
// ANewName first, then swapped with the last name.
QStringList PlacementTaxaNames(const QStringList &ANames, const QString &ANewName);
