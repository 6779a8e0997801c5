#pragma once

#include "datamodel/TreePack.h"

#include <QString>
#include <QStringList>

class TAnalysisInfo;
class TRuntimeProgress;

// How a user tree that does not fit the data is settled: the question with
// its three answers, and the tree input window. The tree windows register an
// implementation at start-up; without one the question is shown as a warning
// and answered "Cancel Analysis", and there is no topology editor.
class IUserTreeResolver
{
public:
    enum TAnswer
    {
        AutomaticTree = 1000,
        UseTopologyEditor = 1001,
        CancelAnalysis = 1002
    };
    virtual ~IUserTreeResolver() = default;
    // ACaption / AText with the buttons "Automatic Tree" (only when
    // AOfferAutomatic), "Use Topology Editor" and "Cancel Analysis".
    virtual TAnswer AskHowToResolve(const QString &ACaption, const QString &AText,
                                    bool AOfferAutomatic) = 0;
    // The tree input window on AFileName (may be empty or missing) for the
    // data's taxa ANames. False when it was closed without OK; otherwise
    // ANewick holds the tree with the data's names, ATreeFile its file,
    // ARemovedTaxa the taxa left out of the tree and AEdited whether the tree
    // was changed.
    virtual bool EditUserTree(const QString &AFileName, const QStringList &ANames,
                              TRuntimeProgress *AProgress, QString &ANewick, QString &ATreeFile,
                              QStringList &ARemovedTaxa, bool &AEdited) = 0;
};

IUserTreeResolver *SetUserTreeResolver(IUserTreeResolver *AResolver);
IUserTreeResolver &UserTreeResolver();

// Checks the user tree in AFileName against the used taxa of AInfo and leaves
// the tree with the data's taxon names in UserTreeNewick (and the file in
// UserTreeFile and the tree options' TreeFile). A tree whose taxa match the
// data exactly (names compared without letter case, blanks and underscores
// alike) is taken as it is; one that does not, or that is not standard
// Newick, is settled through the resolver. False when the analysis cannot go
// on (cancelled, or a failure, which has been shown). ANames, when given,
// receives the used taxon names. AAutoTreeType replaces ttUserTree when the
// user chooses "Automatic Tree", which is offered only without ATreeRequired.
bool ResolveUserTree(TAnalysisInfo &AInfo, const QString &AFileName, TRuntimeProgress *AProgress,
                     QStringList *ANames, TTreeType AAutoTreeType, bool ATreeRequired);
