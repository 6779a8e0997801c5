/*
 * Judges whether a bootstrap run left enough good replicates to show its consensus, tells the user
 * when some failed, and corrects the record's count to match.
 */
#include "results/present/MTreeResultPresenters.h"

#include "datamodel/MAnalysisInfo.h"
#include "datamodel/MPartitionList.h"
#include "foundation/ErrorMessages.h"

#include <algorithm>

bool CheckBootstrapReplicates(TAnalysisInfo &AInfo)
{
    // Either field may carry the requested count, so the larger one is taken: BootReps 500 with
    // NoOfReps 0 gives 500.
    const int reps = std::max(AInfo.BootReps, AInfo.NoOfReps);
    if (reps < 1)
        throw EVexaError(QStringLiteral("Invalid number of bootstrap replicates: ") + QString::number(reps));
    const int valid = AInfo.ValidReps;
    if (valid == reps)
        return false;
    QString message;
    bool abort = true;
    if (valid <= 0) {
        message = QStringLiteral("The calculation has been aborted because all bootstrap replicates failed.");
    } else if (valid < MinimumBootstrapReplicates) {
        // Exactly 25 good replicates still pass; 24 of 500 abort and are reported as 476 failed.
        message = QStringLiteral("The calculation has been aborted because ") + QString::number(reps - valid) +
                  QStringLiteral(" of ") + QString::number(reps) +
                  QStringLiteral(" bootstrap replicates failed (minimum 25 replicates are needed to continue).");
    } else {
        message = QStringLiteral("Notice: During the bootstrapping process ") + QString::number(reps - valid) +
                  QStringLiteral(" of ") + QString::number(reps) +
                  QStringLiteral(" replicates failed and so bootstrap values are based on only ") +
                  QString::number(valid) + QStringLiteral(" replicates.");
        // With NoOfReps 0, BootReps 500 and 480 good, BootReps becomes 480, so a repeated check
        // returns false without a second message.
        if (AInfo.NoOfReps > 0)
            AInfo.NoOfReps = valid;
        else
            AInfo.BootReps = valid;
        abort = false;
    }
    // Only the first partition error is appended, to abort messages and notices alike.
    if (AInfo.MyBootPartitions && !AInfo.MyBootPartitions->ErrorMessages.isEmpty())
        message += QLatin1Char(' ') + AInfo.MyBootPartitions->ErrorMessages.first();
    MessageSink().ShowInformation(QStringLiteral("Information"), message);
    return abort;
}
