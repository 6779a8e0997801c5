/*
 * Builds the record of a run with its progress object linked both ways, and takes the two apart in
 * an order that leaves neither pointing at a freed partner.
 */
#include "launch/run/AnalysisRecord.h"

#include "datamodel/AnalysisInfo.h"
#include "foundation/RuntimeProgress.h"

void TAnalysisRecordRelease::operator()(TAnalysisInfo *AInfo) const
{
    if (!AInfo)
        return;
    ReleaseRecordProgress(*AInfo);
    delete AInfo;
}

TAnalysisRecordPtr NewAnalysisRecord(std::unique_ptr<TAnalysisInfo> AInfo)
{
    TAnalysisRecordPtr info(AInfo ? AInfo.release() : new TAnalysisInfo);
    auto progress = std::make_unique<TRuntimeProgress>(nullptr);
    progress->SetAnalysisInfo(info.get());
    info->MyProgress = progress.release();
    return info;
}

void ReleaseRecordProgress(TAnalysisInfo &AInfo)
{
    TRuntimeProgress *progress = AInfo.MyProgress;
    // Cleared before the delete, so a second call finds null and does nothing.
    AInfo.MyProgress = nullptr;
    if (progress) {
        progress->SetAnalysisInfo(nullptr);
        progress->SetThread(nullptr);
        delete progress;
    }
}
