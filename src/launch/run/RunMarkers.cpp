/*
 * Records which maximum likelihood calculations are under way, as one flag for a multithreaded run
 * and a count of single-threaded ones. A TRunMarkerHold sets its marker when taken and undoes
 * exactly that kind on release, through whichever markers are installed at that moment.
 */
#include "launch/run/RunMarkers.h"

#include <algorithm>
#include <utility>

namespace {

class TOwnRunMarkers : public IRunMarkers
{
public:
    bool MultithreadedCalcIsRunning() const override { return FFlag; }
    void SetMultithreadedCalcIsRunning(bool AValue) override { FFlag = AValue; }
    int NumSingleThreadedMLAnalyses() const override { return FCount; }
    void SetNumSingleThreadedMLAnalyses(int AValue) override { FCount = AValue; }

private:
    bool FFlag = false;
    int FCount = 0;
};

TOwnRunMarkers &OwnMarkers()
{
    static TOwnRunMarkers markers;
    return markers;
}

IRunMarkers *Installed = nullptr;

} // namespace

// Best swapped while no hold is active, since a hold releases on the markers installed then, not
// on those it was taken from.
IRunMarkers *SetRunMarkers(IRunMarkers *AMarkers)
{
    std::swap(Installed, AMarkers);
    return AMarkers;
}

IRunMarkers &RunMarkers()
{
    return Installed ? *Installed : OwnMarkers();
}

// The marker already held is released first, and the source is left with None so that the moved
// one is released once. Without the self check, Release would drop the marker being kept.
TRunMarkerHold &TRunMarkerHold::operator=(TRunMarkerHold &&AOther) noexcept
{
    if (this != &AOther) {
        Release();
        FKind = std::exchange(AOther.FKind, None);
    }
    return *this;
}

TRunMarkerHold TRunMarkerHold::TakeML(bool AMultithreaded)
{
    IRunMarkers &m = RunMarkers();
    if (AMultithreaded) {
        m.SetMultithreadedCalcIsRunning(true);
        return TRunMarkerHold(MultithreadedCalc);
    }
    m.SetNumSingleThreadedMLAnalyses(m.NumSingleThreadedMLAnalyses() + 1);
    return TRunMarkerHold(SingleThreadedML);
}

TRunMarkerHold TRunMarkerHold::AdoptMultithreadedCalc()
{
    RunMarkers().SetMultithreadedCalcIsRunning(true);
    return TRunMarkerHold(MultithreadedCalc);
}

// Clearing FKind first makes a second call do nothing. The count is kept from going below zero.
void TRunMarkerHold::Release()
{
    IRunMarkers &m = RunMarkers();
    switch (std::exchange(FKind, None)) {
    case MultithreadedCalc:
        m.SetMultithreadedCalcIsRunning(false);
        break;
    case SingleThreadedML:
        m.SetNumSingleThreadedMLAnalyses(std::max(0, m.NumSingleThreadedMLAnalyses() - 1));
        break;
    case None:
        break;
    }
}
