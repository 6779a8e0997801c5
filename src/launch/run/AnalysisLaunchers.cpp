/*
 * Connects the IAnalysisLaunchers interface to the global launch functions, so that callers can
 * start an analysis without naming those functions. One object without state forwards each call,
 * with its arguments unchanged, to the function of the same name. InstallAnalysisLaunchers
 * registers that object and has to run before a call is meant to arrive here.
 */
#include "launch/run/AnalysisLaunchers.h"

#include "datamodel/ProcessPack.h"
#include "launch/run/MLLauncher.h"
#include "launch/run/RelTimeLaunchers.h"

namespace {

class TAnalysisLaunchers : public IAnalysisLaunchers
{
public:
    // The leading colons matter here and in the methods below: without them the name would resolve
    // to the member itself, and the call would recurse without end.
    void ProcessMLTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessMLTreeCommands(O, R);
    }
    void ProcessRelTimeMLCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessRelTimeMLCommands(O, R);
    }
    void ProcessSeqDistTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessSeqDistTreeCommands(O, R);
    }
    void ProcessRelTimeLSCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessRelTimeLSCommands(O, R);
    }
    void ProcessDistTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessDistTreeCommands(O, R);
    }
    // Takes no analysis kind, as do the two Tajima methods, because the function behind it has no
    // such parameter.
    void ProcessSarvikCommands(const TProcessPack &R) override { ::ProcessSarvikCommands(R); }
    void ProcessRelTimeBLensCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessRelTimeBLensCommands(O, R);
    }
    void ProcessParsimTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessParsimTreeCommands(O, R);
    }
    void ProcessDistanceCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessDistanceCommands(O, R);
    }
    void ProcessTajimaClockTestCommands(const TProcessPack &R) override
    {
        ::ProcessTajimaClockTestCommands(R);
    }
    void ProcessTajimaNeutralityCommands(const TProcessPack &R) override
    {
        ::ProcessTajimaNeutralityCommands(R);
    }
    void ProcessPatternHomogeneityCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessPatternHomogeneityCommands(O, R);
    }
    void ProcessMCLCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessMCLCommands(O, R);
    }
    void ProcessHyPhySelectionCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        ::ProcessHyPhySelectionCommands(O, R);
    }
};

} // namespace

void InstallAnalysisLaunchers()
{
    // Being static, the object outlives this call, so the registered pointer stays valid until the
    // program shuts down. A repeated call registers the same address again.
    static TAnalysisLaunchers launchers;
    SetAnalysisLaunchers(&launchers);
}
