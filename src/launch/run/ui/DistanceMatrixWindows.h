#pragma once

#include "launch/run/DistanceLauncher.h"

// The matrix explorer windows of the distance and test launchers: each
// result opens in a new window of its own, which owns the data and deletes
// itself when closed.
class TDistanceMatrixWindows : public IDistanceMatrixWindows
{
public:
    void ShowDistanceMatrix(std::unique_ptr<TD_DisplayMatrix> AData, int AExportFormats,
                            const QString &ACaption) override;
};

// Registers the windows for the launchers (once, at start-up).
void InstallDistanceMatrixWindows();
