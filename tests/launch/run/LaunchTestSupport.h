#pragma once

#include "RunTestSupport.h"
#include "TestDataFiles.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// The records of a FASTA file below tests/data: name and sequence letters.
inline std::vector<std::pair<QString, QByteArray>> ReadTestFastaRecords(const QString &AFile)
{
    // Sequence lines are joined until the next header, so the lines ">A", "ACG" and "T" give the
    // record A with ACGT. Lines before the first header are dropped, and a repeated name starts a
    // record of its own.
    std::vector<std::pair<QString, QByteArray>> records;
    for (const QString &line : ReadTestDataLines(AFile)) {
        if (line.startsWith(QLatin1Char('>')))
            records.emplace_back(line.mid(1).trimmed(), QByteArray());
        else if (!records.empty())
            records.back().second += line.trimmed().toLatin1();
    }
    return records;
}

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"

#include <QStringList>
#include <memory>

// The preferences dialog with the answers a test sets: OK unless Cancel,
// the distance and tree options given, deletion by Gaps (0 complete,
// 1 partial, 2 pairwise). Installed while it lives.
class TLaunchTestPrefs : public IAnalysisPrefs
{
public:
    TLaunchTestPrefs() { FPrevious = SetAnalysisPrefs(this); }
    ~TLaunchTestPrefs() override { SetAnalysisPrefs(FPrevious); }
    // A copy would put the previous dialog back a second time, perhaps while another one is
    // installed.
    TLaunchTestPrefs(const TLaunchTestPrefs &) = delete;
    TLaunchTestPrefs &operator=(const TLaunchTestPrefs &) = delete;

    void SetNoOfTaxa(int) override {}
    void SetOperation(TDistTreeDlgOption AOperation, const TProcessPack *) override
    {
        Operation = AOperation;
    }
    void SetIsNuc(bool) override {}
    void SetIsCoding(bool) override {}
    void SetIsDist(bool) override {}
    void SetHasGroups(bool) override {}
    void SetHasSiteLabels(bool) override {}
    void AddSiteLabel(QChar) override {}
    bool IsLabelChecked(QChar) const override { return false; }
    bool SelectedLabelsChosen() const override { return false; }
    bool UnlabelledSitesChosen() const override { return false; }
    void SetTaxaNames(const QStringList &) override {}
    void GetRelativeRateTaxa(int &A, int &B, int &AOutgroup) const override
    {
        A = RelativeRate[0];
        B = RelativeRate[1];
        AOutgroup = RelativeRate[2];
    }
    int ShowModal() override
    {
        // Counted before the answer is chosen, so a cancelled dialog counts as shown too.
        ++Shown;
        return Cancel ? 2 : ResultOk;
    }
    void RunOkWithoutWaiting() override {}
    QStringList GetAnalysisPrefsChosen() const override { return {}; }
    const TDistPack &DistPack() const override { return Dist; }
    const TTreePack &TreePack() const override { return Tree; }
    int GetNumThreads() const override { return 2; }
    int GetMLInitialTreeMethod() const override { return 0; }
    TClockLevel GetClockLevel() const override { return clUnknown; }
    // The replicate count comes from the tree options, so a test sets it in Tree and the two
    // cannot disagree.
    int GetBootReps() const override { return Tree.BootReps(); }
    double GetMaxRateRatio() const override { return 20.0; }
    double GetBLensFilter() const override { return 0.0; }
    bool IsCompleteDeletion() const override { return Gaps == 0; }
    bool IsPartialDeletion() const override { return Gaps == 1; }
    bool IsPairwiseDeletion() const override { return Gaps == 2; }
    int GetSiteCoverageCutoff() const override { return 95; }
    int GetCodonPositions() const override { return 1 | 2 | 4 | 8; }
    bool IsRecodingChosen() const override { return false; }
    QString GetRecodeScheme() const override { return QString(); }

    TDistPack Dist;
    TTreePack Tree;
    bool Cancel = false;
    // The three deletion queries compare this one value, so at most one of them is true; with the
    // default of 2 it is pairwise deletion.
    int Gaps = 2;
    int RelativeRate[3] = {0, 1, 2};
    int Shown = 0;
    TDistTreeDlgOption Operation = dtdoUnknown;

private:
    IAnalysisPrefs *FPrevious;
};

// Records the boxes shown while it lives.
class TLaunchMessages : public IMessageSink
{
public:
    TLaunchMessages() { FPrevious = SetMessageSink(this); }
    ~TLaunchMessages() override { SetMessageSink(FPrevious); }
    TLaunchMessages(const TLaunchMessages &) = delete;
    TLaunchMessages &operator=(const TLaunchMessages &) = delete;
    // Warnings, errors and information go into one list in the order they come, so an empty list
    // means that no box of any kind was shown. The title of an information box is not kept.
    void ShowWarning(const QString &AMessage, int) override { Shown << AMessage; }
    void ShowError(const QString &AMessage, int) override { Shown << AMessage; }
    void ShowInformation(const QString &, const QString &AMessage) override { Shown << AMessage; }
    QStringList Shown;

private:
    IMessageSink *FPrevious;
};
