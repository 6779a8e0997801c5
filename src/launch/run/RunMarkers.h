#pragma once

// The main window's two run markers: a calculation on several worker threads
// is alive (the main window then refuses further ML and bootstrap runs), and
// the number of single-threaded ML runs alive. While either is set the
// preferences dialog locks "Number of Threads".
//
// The markers are kept here, below the main window, so that launchers,
// starters and terminators can set them; the main window reads them (or
// registers a store of its own). Main thread only.
class IRunMarkers
{
public:
    virtual ~IRunMarkers() = default;
    virtual bool MultithreadedCalcIsRunning() const = 0;
    virtual void SetMultithreadedCalcIsRunning(bool AValue) = 0;
    virtual int NumSingleThreadedMLAnalyses() const = 0;
    virtual void SetNumSingleThreadedMLAnalyses(int AValue) = 0;
};

// Installs AMarkers (not owned) and returns the previous store; nullptr
// restores this library's own pair.
IRunMarkers *SetRunMarkers(IRunMarkers *AMarkers);
IRunMarkers &RunMarkers();

// The one marker an ML-family run holds, given back exactly once: when the
// hold is destroyed or Release is called, whichever comes first. A run that
// several markers could describe (a single-threaded ML run started while a
// distance bootstrap holds the flag) thus gives back its own, not another
// run's.
class TRunMarkerHold
{
public:
    enum TKind
    {
        None,
        MultithreadedCalc,
        SingleThreadedML
    };

    TRunMarkerHold() = default;
    ~TRunMarkerHold() { Release(); }
    TRunMarkerHold(TRunMarkerHold &&AOther) noexcept : FKind(AOther.FKind) { AOther.FKind = None; }
    TRunMarkerHold &operator=(TRunMarkerHold &&AOther) noexcept;
    TRunMarkerHold(const TRunMarkerHold &) = delete;
    TRunMarkerHold &operator=(const TRunMarkerHold &) = delete;

    // Takes the flag when AMultithreaded, else counts one single-threaded run.
    static TRunMarkerHold TakeML(bool AMultithreaded);
    // The flag for a run that set it already (a distance bootstrap on several workers).
    static TRunMarkerHold AdoptMultithreadedCalc();

    TKind Kind() const { return FKind; }
    void Release();

private:
    explicit TRunMarkerHold(TKind AKind) : FKind(AKind) {}
    TKind FKind = None;
};
