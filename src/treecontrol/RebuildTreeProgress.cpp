/*
 * Turns a redraw stage and the percentage done within it into one overall percentage from a fixed
 * table, SetStage first saving the stage's base and SetStagePercent then adding its weighted
 * share.
 */
#include "treecontrol/RebuildTreeProgress.h"

#include "foundation/VexaFormat.h"

namespace {

struct TStageInfo
{
    const char *Text;
    int Base;
    int Weight;
};

// The bases overlap on purpose (1 and 2, 12 and 13): each stage starts where
// the display used to jump to, whatever the one before reached.
constexpr TStageInfo Stages[TRebuildTreeProgress::NoOfStages] = {
    {"Idle", 0, 0},
    {"Calculating position...", 1, 2},
    {"Calculating size...", 2, 2},
    {"Creating metafile...", 4, 3},
    {"Drawing branches...", 7, 40},
    {"Drawing markers...", 47, 1},
    {"Drawing node IDs...", 48, 5},
    {"Drawing divergence times...", 53, 5},
    {"Drawing bootstrap values...", 58, 5},
    {"Drawing data coverage...", 63, 5},
    {"Drawing branch lengths...", 68, 5},
    {"Drawing ancestral states...", 73, 5},
    {"Drawing scale...", 78, 2},
    {"Repainting the canvas...", 79, 20},
};

bool Known(int AStage)
{
    return AStage >= 0 && AStage < TRebuildTreeProgress::NoOfStages;
}

} // namespace

void TRebuildTreeProgress::SetStage(int AStage)
{
    // Setting the current stage again does not reset the progress made in it, and an unknown stage
    // leaves the display as it was.
    if (AStage == FStage || !Known(AStage))
        return;
    FStage = quint8(AStage);
    FStagePercent = 0;
    FStageBase = StageBase(AStage);
    FPercent = FStageBase;
}

void TRebuildTreeProgress::SetStagePercent(int APercent)
{
    if (APercent == FStagePercent)
        return;
    FStagePercent = APercent;
    // Branches half drawn give 7 + 40 * 50 / 100 = 27. APercent is not clamped, so callers keep it
    // within 0 to 100 to stay inside the stage's share.
    FPercent = FStageBase + int(RoundHalfToEven(StageWeight(FStage) * APercent / 100.0));
}

QString TRebuildTreeProgress::StageText(int AStage)
{
    return Known(AStage) ? QString::fromLatin1(Stages[AStage].Text) : QString();
}

int TRebuildTreeProgress::StageWeight(int AStage)
{
    return Known(AStage) ? Stages[AStage].Weight : 0;
}

int TRebuildTreeProgress::StageBase(int AStage)
{
    return Known(AStage) ? Stages[AStage].Base : 0;
}
