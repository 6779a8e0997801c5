#pragma once

#include <QtGlobal>
#include <memory>

class TAnalysisInfo;
class TRuntimeProgress;
class TSimpleTreeDataAdapter;

// The data coverage of every internal node of an analysed tree: the share
// of sites at which both clades below the node have a taxon with data.
class TSiteCoverageComputer
{
public:
    TSiteCoverageComputer();
    ~TSiteCoverageComputer();
    TSiteCoverageComputer(const TSiteCoverageComputer &) = delete;
    TSiteCoverageComputer &operator=(const TSiteCoverageComputer &) = delete;

    // Observed; may stay unset.
    TRuntimeProgress *Progress = nullptr;
    bool IsDone = false;

    // Annotates the tree ATreeIndex of the record's tree list. The tree comes
    // back with its two root branches merged onto the root's second
    // descendant. Raises when the tree and the sequences do not fit.
    void ComputeSiteCoverage(TAnalysisInfo &AInfo, int ATreeIndex);

private:
    std::unique_ptr<TSimpleTreeDataAdapter> FAdapter;
};
