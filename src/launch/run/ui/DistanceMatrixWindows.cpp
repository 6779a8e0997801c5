/*
 * Gives each matrix a launcher hands over a new window, and registers the one object through which
 * the launchers ask for it.
 */
#include "launch/run/ui/DistanceMatrixWindows.h"

#include "results/DisplayMatrix.h"
#include "results/ui/DisplayMatrixDlg.h"

void TDistanceMatrixWindows::ShowDistanceMatrix(std::unique_ptr<TD_DisplayMatrix> AData,
                                                int AExportFormats, const QString &ACaption)
{
    auto *window = new TDisplayMatrixDlg;
    window->SetDisplayMatrix(std::move(AData));
    window->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
    if (AExportFormats != 0)
        window->SetExportFormats(AExportFormats);
    // Titled first: the first showing fits the window to its title as well.
    window->setWindowTitle(ACaption);
    window->show();
}

void InstallDistanceMatrixWindows()
{
    // Static because only its address is registered, so the object has to outlive the launchers'
    // calls.
    static TDistanceMatrixWindows windows;
    SetDistanceMatrixWindows(&windows);
}
