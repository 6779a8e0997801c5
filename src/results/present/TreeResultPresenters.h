#pragma once

class TAnalysisInfo;
class TAnalysisSummary;
class TTreeList;

// The check that the bootstrap presenters run before they show a consensus:
// replicates that failed are reported, and too few good ones end the
// display. True: abort (all failed, or fewer than 25 were good). False: go
// on, with the record's replicate count (NoOfReps when set, else
// BootReps) lowered to the good ones when some failed. A count below one
// raises "Invalid number of bootstrap replicates: " and the count.
bool CheckBootstrapReplicates(TAnalysisInfo &AInfo);

// The least number of good replicates a bootstrap consensus is shown with.
inline constexpr int MinimumBootstrapReplicates = 25;

// The parsimony indices of a shown tree, in the order CI, RI, RCI over all
// sites, then over the parsimony-informative sites.
struct TParsimonyIndices
{
    double Values[6] = {0, 0, 0, 0, 0, 0};
};
// The tree length and the six indices as the tree list's information lines
// ("CI = 0.500000(for all sites)") and as the summary's parsimony lines (a
// name padded to 40, " = ", the value and its note); ABootstrap gives the
// consensus wording and precision. ASummary may be none.
void AddParsimonyIndexLines(TTreeList &AList, TAnalysisSummary *ASummary,
                            const TParsimonyIndices &AIndices, double ATreeLength, bool ABootstrap);
