#pragma once

#include "results/CaptionSource.h"

#include <QString>

class TLegendGenerator;
class TTreeViewModel;

// What the explorer's caption reads beyond the model: the window's own state.
struct TTreeCaptionFacts
{
    QString ActiveTabName;
    // The ancestral-state display in force: "all", "most", "unambiguous" or "" (none).
    QString AncStateMode;
    bool AncStateExtended = false;
    double MolecularClockTest = 0.0;
    QString CodonsUsed;
};

// The text of the analysis kind the caption names ("Neighbor Joining", ...);
// empty for kinds without one.
QString AnalysisTypeText(int AOperation);

// The explorer's published properties for the caption templates, as the
// class "TTreeViewForm".
class TTreeViewCaptionSource : public ICaptionSource
{
public:
    TTreeViewCaptionSource(const TTreeViewModel &AModel, const TTreeCaptionFacts &AFacts);
    QString CaptionClassName() const override { return QStringLiteral("TTreeViewForm"); }
    std::optional<QVariant> CaptionProperty(const QString &AName) const override;

private:
    const TTreeViewModel &M;
    const TTreeCaptionFacts &F;
};

// The variables of the caption for the shown tree: the model's numbers of a
// likelihood result, the dating choices of a RelTime result, the distance
// model's short names and the initial tree of a likelihood search.
void AssignTreeCaptionVariables(const TTreeViewModel &AModel, const TTreeCaptionFacts &AFacts,
                                TLegendGenerator &ALegend);

// Loads the template for the model's record, assigns the variables, binds
// the record, the packs and the window, and generates the HTML. False when
// there is no caption to show (rooting mode, no record) or the engine could
// not make it (it has shown why); a missing template raises EVexaError.
bool MakeTreeCaption(const TTreeViewModel &AModel, const TTreeCaptionFacts &AFacts,
                     TLegendGenerator &ALegend, QString &AHtml);
