#pragma once

class TMLTree;

// A stretch of whole-tree evaluations of which only the last one's blocks
// matter: the parameter optimisers evaluate the likelihood hundreds of times
// and read nothing but the log likelihood in between. While one is open, the
// tree's ComputeLogLikelihood keeps no side blocks: it walks the whole tree
// a short run of patterns at a time in scratch that stays in the cache, with
// the bits of the pass that keeps them. When the outermost one closes after
// such evaluations, one pass that keeps them leaves the blocks and pattern
// sums as the last evaluation would have (its matrices are still the
// tree's). Stretches nest.
class TMLEvaluationStretch
{
public:
    explicit TMLEvaluationStretch(TMLTree &ATree);
    // Raises what that last pass raises, unless the stretch ends by an
    // exception: then the blocks are made on this thread alone, where no
    // stop can cut them short.
    ~TMLEvaluationStretch() noexcept(false);
    TMLEvaluationStretch(const TMLEvaluationStretch &) = delete;
    TMLEvaluationStretch &operator=(const TMLEvaluationStretch &) = delete;

private:
    TMLTree &FTree;
    int FUncaught;
};
