/*
 * Keeps one process-wide callback that opens the wizard window, so that callers can start the
 * wizard without depending on the window's code.
 */
#include "divtime/wizard/DatreeWizardOpener.h"

namespace {

TDatreeWizardOpener &Opener()
{
    static TDatreeWizardOpener opener;
    return opener;
}

} // namespace

void SetDatreeWizardOpener(TDatreeWizardOpener AOpener)
{
    Opener() = std::move(AOpener);
}

bool OpenDatreeWizard(TDistTreeDlgOption AKind, const TProcessPack &ARequest,
                      const TWizardMainWindow &AMain)
{
    if (!Opener())
        return false;
    Opener()(AKind, ARequest, AMain);
    return true;
}
