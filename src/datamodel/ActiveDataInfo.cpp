/*
 * Holds the one registered source of facts about the open data, with a fallback that answers for
 * no data. ActiveDataInfo picks the fallback while Installed is null, so callers get a usable
 * reference and need no null check.
 */
#include "datamodel/ActiveDataInfo.h"

namespace {

class TNoDataOpen : public IActiveDataInfo
{
public:
    bool IsSeqDataLoaded() const override { return false; }
    bool IsDistDataLoaded() const override { return false; }
    bool IsNucleotideData() const override { return false; }
    bool IsCodingData() const override { return false; }
    double GetOverallMean() const override { return 0.0; }
    QString GetDataKindWord() const override { return QString(); }
    QString GetCodeTableName() const override { return QStringLiteral("Standard"); }
};

TNoDataOpen NoDataOpen;
IActiveDataInfo *Installed = nullptr;

} // namespace

IActiveDataInfo *SetActiveDataInfo(IActiveDataInfo *AInfo)
{
    IActiveDataInfo *previous = Installed;
    Installed = AInfo;
    return previous;
}

const IActiveDataInfo &ActiveDataInfo()
{
    return Installed ? *Installed : static_cast<const IActiveDataInfo &>(NoDataOpen);
}
