#pragma once

#include "foundation/ProcessTypes.h"

#include <QString>
#include <functional>

class TProcessPack;

// What the divergence-time wizard asks of the main window and its data.
struct TWizardMainWindow
{
    std::function<bool()> EnsureDataForAnalysis;
    std::function<bool()> HasSequenceData;
    std::function<bool()> HasActiveData;
    std::function<bool()> IsCodingNucleotideData;
    std::function<void()> CloseData;
    std::function<void()> PromptCloseActiveData;
    std::function<QString()> DataFileName;
};

// Opens the wizard window for a starting command (the kind of analysis and
// the request of the action). Installed by the windows at start-up; false
// when none is installed.
using TDatreeWizardOpener = std::function<void(
    TDistTreeDlgOption AKind, const TProcessPack &ARequest, const TWizardMainWindow &AMain)>;
void SetDatreeWizardOpener(TDatreeWizardOpener AOpener);
bool OpenDatreeWizard(TDistTreeDlgOption AKind, const TProcessPack &ARequest,
                      const TWizardMainWindow &AMain);
