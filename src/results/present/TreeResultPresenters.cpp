/*
 * Judges how many bootstrap replicates succeeded and writes parsimony indices as text, without
 * opening a window of its own. The replicate check belongs before the rest of a bootstrap display,
 * because it may end that display or lower the count that later lines quote. The index lines go to
 * the tree list and, when there is one, to the analysis summary, each with its own names and
 * precision.
 */
#include "results/present/TreeResultPresenters.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "results/AnalysisSummary.h"

#include <algorithm>

bool CheckBootstrapReplicates(TAnalysisInfo &AInfo)
{
    // Either field may carry the count, so the larger is used: BootReps 0 and NoOfReps 500 give
    // 500.
    const int reps = std::max(AInfo.BootReps, AInfo.NoOfReps);
    if (reps < 1)
        throw EVexaError(QStringLiteral("Invalid number of bootstrap replicates: ") +
                         QString::number(reps));
    const int valid = AInfo.ValidReps;
    if (valid == reps)
        return false;
    QString message;
    // Only the branch with enough good replicates clears this. Of 100 replicates, 20 good ones
    // abort; 90 good ones give a notice that 10 of 100 failed, lower the count to 90 and return
    // false.
    bool abort = true;
    if (valid <= 0) {
        message = QStringLiteral(
            "The calculation has been aborted because all bootstrap replicates failed.");
    } else if (valid < MinimumBootstrapReplicates) {
        message =
            QStringLiteral("The calculation has been aborted because ") +
            QString::number(reps - valid) + QStringLiteral(" of ") + QString::number(reps) +
            QStringLiteral(
                " bootstrap replicates failed (minimum 25 replicates are needed to continue).");
    } else {
        message = QStringLiteral("Notice: During the bootstrapping process ") +
                  QString::number(reps - valid) + QStringLiteral(" of ") + QString::number(reps) +
                  QStringLiteral(" replicates failed and so bootstrap values are based on only ") +
                  QString::number(valid) + QStringLiteral(" replicates.");
        if (AInfo.NoOfReps > 0)
            AInfo.NoOfReps = valid;
        else
            AInfo.BootReps = valid;
        abort = false;
    }
    // Only the first stored partition error is appended, and it follows a notice as well as an
    // abort message.
    if (AInfo.MyBootPartitions && !AInfo.MyBootPartitions->ErrorMessages.isEmpty())
        message += QLatin1Char(' ') + AInfo.MyBootPartitions->ErrorMessages.first();
    // The user is told here in both cases, so a caller that gets true can end the display without
    // a message of its own.
    MessageSink().ShowInformation(QStringLiteral("Information"), message);
    return abort;
}

void AddParsimonyIndexLines(TTreeList &AList, TAnalysisSummary *ASummary,
                            const TParsimonyIndices &AIndices, double ATreeLength, bool ABootstrap)
{
    // The three tables share the order of AIndices.Values, so a change of order must be made in
    // all of them. The summary writes RC where the tree list writes RCI, hence separate names.
    static const char *const SummaryNames[6] = {"CI", "RI", "RC", "iCI", "iRI", "iRC"};
    static const char *const SummaryNotes[6] = {
        "(Consistency Index for all sites)",
        "(Retention Index for all sites)",
        "(Rescaled Index for all sites)",
        "(Consistency Index for parsimony informative sites)",
        "(Retention Index for parsimony informative sites)",
        "(Rescaled Index for parsimony informative sites)"};
    static const char *const LineNames[6] = {
        "CI = ", "RI = ", "RCI = ", "iCI = ", "iRI = ", "iRCI = "};
    if (ASummary) {
        ASummary->AddParsimonyInfo(QStringLiteral("Tree Length"),
                                   ABootstrap ? FormatFixed(ATreeLength, 6)
                                              : FormatDoubleSafe(ATreeLength, 0, 8, false));
        for (int i = 0; i < 6; ++i)
            ASummary->AddParsimonyInfo(QString::fromLatin1(SummaryNames[i]),
                                       (ABootstrap
                                            ? FormatDoubleSafe(AIndices.Values[i], 6, 15, false)
                                            : FormatDoubleSafe(AIndices.Values[i], 3, 8, false)) +
                                           QString::fromLatin1(SummaryNotes[i]));
    }
    for (int i = 0; i < 6; ++i) {
        const QString value = ABootstrap ? FormatDoubleSafe(AIndices.Values[i], 6, 15, false)
                                         : FormatFixed(AIndices.Values[i], 6);
        // The consensus lines of CI and RI carry no note.
        const bool note = !ABootstrap || i >= 2;
        // Positions 0 to 2 cover all sites and 3 to 5 the informative ones. Position 1 with the
        // value 0.75 and no bootstrap gives "RI = 0.750000(for all sites)".
        AList.Information << QString::fromLatin1(LineNames[i]) + value +
                                 (note ? (i < 3
                                              ? QStringLiteral("(for all sites)")
                                              : QStringLiteral("(for parsimony informative sites)"))
                                       : QString());
    }
}
