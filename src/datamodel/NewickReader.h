#pragma once

#include "foundation/VexaStrings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class TTreeList;

// Reads Newick text into the trees of a tree list. It accepts what the list's
// writer produces and the common variants other programs write: quoted and
// unquoted names, comments in square brackets, multifurcations (kept as
// chains of binary nodes whose inner nodes carry the statistic -1) and
// support values after ":" (when only clades carry them), in brackets or
// directly after a clade's ")". Bad text never reads past the end: the
// import fails with a message, and the list is left empty.
class TNewickReader
{
public:
    TNewickReader(TTreeList &AList, const QStringList *ANameList, const TAskYesNo &AAsk,
                  const std::function<void(int)> &AProgress);

    // Raises EVexaError for an empty text; false with Error() set otherwise.
    bool Import(const QString &ANewickText);
    QString Error() const { return FError; }

    static QString MissingSemicolonCaption();
    static QString MissingSemicolonText();
    static QString EmptyTextMessage();

private:
    bool ImportCleanText(QString AText);
    bool ParseTree(const QString &T, int ATreeIndex);
    bool Fail(const QString &AMessage);
    void PostPass();

    TTreeList &FList;
    const QStringList *FNameList;
    TAskYesNo FAsk;
    std::function<void(int)> FProgress;
    QString FError;
    int FOpenCount = 0;
    int FCladesParsed = 0;
    int FLastPercent = -1;
    int FNoOfOTUs = 0;
    bool FHasLengths = false;
    // Taxon numbers by name, from the first tree.
    QHash<QString, int> FKnownNames;
};
