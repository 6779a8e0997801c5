#pragma once

#include <QString>
#include <QtGlobal>

// Maps the redraw stages of the tree control (layout, sizing, the drawing
// passes, repainting) and the percentage done within the current stage to
// one overall percentage and a status text.
class TRebuildTreeProgress
{
public:
    static constexpr int NoOfStages = 14;

    void SetStage(int AStage);
    void SetStagePercent(int APercent);
    int Stage() const { return FStage; }
    int Percent() const { return FPercent; }
    int StagePercent() const { return FStagePercent; }

    // Texts and weights of stages 0..13; other stages give "" and 0.
    static QString StageText(int AStage);
    static int StageWeight(int AStage);
    static int StageBase(int AStage);

private:
    quint8 FStage = 0;
    qint32 FStageBase = 0;
    qint32 FStagePercent = 0;
    qint32 FPercent = 0;
};
