#pragma once

#include <QString>

// What the analysis description needs to know about the open data and the
// main window. The data sets and the main window live above this library, so
// they register an implementation at start-up; until then nothing is open.
class IActiveDataInfo
{
public:
    virtual ~IActiveDataInfo() = default;
    virtual bool IsSeqDataLoaded() const = 0;
    virtual bool IsDistDataLoaded() const = 0;
    // Only asked when sequence data is open.
    virtual bool IsNucleotideData() const = 0;
    virtual bool IsCodingData() const = 0;
    // The mean of the open distance data set.
    virtual double GetOverallMean() const = 0;
    // "distances", "coding", "nucleotide", "protein" or empty.
    virtual QString GetDataKindWord() const = 0;
    // The genetic-code table of the active data ("Standard" when none is set).
    virtual QString GetCodeTableName() const = 0;
};

// Installs AInfo (not owned) and returns the previous one; nullptr restores
// the default, which reports that nothing is open.
IActiveDataInfo *SetActiveDataInfo(IActiveDataInfo *AInfo);
const IActiveDataInfo &ActiveDataInfo();
