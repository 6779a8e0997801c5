#pragma once

class TAnalysisInfo;

// The check that the bootstrap presenters run before they show a consensus:
// replicates that failed are reported, and too few good ones end the
// display. True: abort (all failed, or fewer than 25 were good). False: go
// on, with the record's replicate count (NoOfReps when set, else
// BootReps) lowered to the good ones when some failed. A count below one
// raises "Invalid number of bootstrap replicates: " and the count.
bool CheckBootstrapReplicates(TAnalysisInfo &AInfo);

// The least number of good replicates a bootstrap consensus is shown with.
inline constexpr int MinimumBootstrapReplicates = 25;
