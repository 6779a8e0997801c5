// The launchers of the families that are not built yet. Each says so
// instead of starting anything; a family's own unit replaces its entry here.
#include "launch/run/MAnalysisLaunchers.h"

#include "foundation/ErrorMessages.h"

namespace {

void NotAvailable() { ShowWarningMessage(QStringLiteral("This analysis cannot be started in this version of VEXA yet.")); }

} // namespace

void ProcessSeqDistTreeCommands(TDistTreeDlgOption, const TProcessPack &) { NotAvailable(); }
void ProcessDistTreeCommands(TDistTreeDlgOption, const TProcessPack &) { NotAvailable(); }
void ProcessSarvikCommands(const TProcessPack &) { NotAvailable(); }
void ProcessTajimaClockTestCommands(const TProcessPack &) { NotAvailable(); }
void ProcessTajimaNeutralityCommands(const TProcessPack &) { NotAvailable(); }
void ProcessPatternHomogeneityCommands(TDistTreeDlgOption, const TProcessPack &) { NotAvailable(); }
void ProcessMCLCommands(TDistTreeDlgOption, const TProcessPack &) { NotAvailable(); }
