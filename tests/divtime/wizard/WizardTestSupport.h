/*
 * Gives the wizard tests three small trees over the same seven taxa, a helper that saves a picture
 * of a window, and a test double for the program around the wizard. The double answers port calls
 * from public fields that a test sets beforehand, and records messages, prompts, launches and
 * editor openings in other fields for checking afterwards. Closing the data clears the same flag
 * the data queries read, so later answers depend on earlier calls.
 */
#pragma once

#include "datamodel/AnalysisInfo.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeList.h"
#include "divtime/wizard/DatreeWizard.h"
#include "foundation/ErrorMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// A window's look at a step, kept with the test output.
inline void Keep(QWidget &AWindow, const QString &AName)
{
    // The folder hangs off the executable's directory, so pictures land in one place whatever the
    // working directory is.
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/wizard");
    // Saving a picture does not create missing folders, so the path has to exist first; an
    // existing one is fine.
    QDir().mkpath(folder);
    EXPECT_TRUE(AWindow.grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")));
}

// Seven taxa; F and G are what one branch separates from the rest.
inline const QString WizardUnrootedTree =
    QStringLiteral("(((A:1,B:1):1,(C:1,D:1):1):1,E:2,(F:1,G:1):1);");
// Twelve branches, eleven of length 1 and E's of 2, so the lengths sum to 13.
inline const QString WizardRootedTree =
    QStringLiteral("((((A:1,B:1):1,(C:1,D:1):1):1,E:2):1,(F:1,G:1):1);");
inline const QString WizardTreeWithoutLengths = QStringLiteral("(((A,B),(C,D)),E,(F,G));");

// The program around a wizard, answered by the test: every dialog is
// confirmed unless told otherwise, and every message and launch recorded.
class TWizardTestPorts : public IDatreeWizardPorts
{
public:
    // The main window's data.
    bool DataOpen = true, SequenceData = true, Coding = true;
    QStringList DataTaxa = {"A", "B", "C", "D", "E", "F", "G"};
    QStringList DataOutgroup;
    // The answers of the dialogs.
    QString TreeText = WizardUnrootedTree;
    bool TreeLoads = true;
    QString TreeLoadMessages;
    bool ConfirmDialogs = true;
    QStringList ChosenOutgroup = {"F", "G"};
    QString PickFailure; // raised by the explorer pick when set
    // Holding no value means the prompt is cancelled; 0 is a real answer.
    std::optional<int> CalibrationKind = 0;
    std::vector<QString> TypedTexts; // answers of the input box, in order; none left: cancel
    bool LaunchGoesOn = true;
    QString LaunchFailure;

    QStringList Messages;
    int DataClosed = 0;
    int EditorsOpen = 0, EditorsClosed = 0;
    std::vector<TWizardLaunch> Launches;
    std::vector<QString> Prompts;

    void ShowMessage(const QString &AText) override { Messages << AText; }
    bool EnsureDataForAnalysis() override { return DataOpen; }
    // DataOpen outranks the other two flags, so after CloseData the coding query is false as well.
    bool HasSequenceData() const override { return DataOpen && SequenceData; }
    bool IsCodingNucleotideData() const override { return HasSequenceData() && Coding; }
    void CloseData() override
    {
        ++DataClosed;
        DataOpen = false;
    }
    QString DataFileName() const override
    {
        return DataOpen ? QStringLiteral("/data/seqs.fas") : QString();
    }
    bool DataHasOutgroup() const override { return DataOpen && !DataOutgroup.isEmpty(); }
    void SetupUsedTaxa(TAnalysisInfo &AInfo, TDistTreeDlgOption) override
    {
        if (!HasSequenceData())
            throw EVexaError(QStringLiteral("no sequence data"));
        // Cleared first so that a second setup replaces the taxa instead of doubling them.
        AInfo.MyUsedOtuInfos.clear();
        AInfo.MyTaxaNames = std::make_unique<QStringList>(DataTaxa);
        for (const QString &name : DataTaxa) {
            TOtuInfo otu;
            otu.Name = name;
            otu.IsUsed = true;
            otu.IsOutgroup = DataOutgroup.contains(name);
            AInfo.MyUsedOtuInfos.push_back(otu);
        }
        AInfo.NoOfSeqs = int(DataTaxa.size());
    }
    bool LoadUserTree(TAnalysisInfo &AInfo, QString &AMessages) override
    {
        // Set before either failure return, so a failed load can still hand back text.
        AMessages = TreeLoadMessages;
        if (!TreeLoads)
            return false;
        // Without names from open data, the import gets a null list.
        const bool names = AInfo.MyTaxaNames && !AInfo.MyTaxaNames->isEmpty();
        if (!AInfo.MyOriTreeList()->ImportFromNewick(
                TreeText, names ? AInfo.MyTaxaNames.get() : nullptr, false))
            return false;
        AInfo.UserTreeFile = QDir::currentPath() + QStringLiteral("/user.nwk");
        AInfo.UserTreeNewick = TreeText;
        return true;
    }
    bool EditDataOutgroup() override
    {
        if (ConfirmDialogs)
            DataOutgroup = ChosenOutgroup;
        return ConfirmDialogs;
    }
    bool ChooseOutgroupTaxa(const QStringList &ATaxa, QStringList &AOutgroup,
                            QStringList &AIngroup) override
    {
        // Both lists are filled even when the dialog is cancelled; only the result tells the
        // caller whether to use them.
        AOutgroup = ChosenOutgroup;
        AIngroup.clear();
        for (const QString &name : ATaxa)
            if (!ChosenOutgroup.contains(name))
                AIngroup << name;
        return ConfirmDialogs;
    }
    bool PickOutgroupInExplorer(TTreeList &AList, QStringList &AOutgroup) override
    {
        // A failure wins over a cancel, and both leave the list's outgroup untouched.
        if (!PickFailure.isEmpty())
            throw EVexaError(PickFailure);
        if (!ConfirmDialogs)
            return false;
        AList.SetOutgroupMembers(ChosenOutgroup);
        AOutgroup = ChosenOutgroup;
        return true;
    }
    bool PromptForCalibrationType(int &AKind) override
    {
        if (!CalibrationKind)
            return false;
        AKind = *CalibrationKind;
        return true;
    }
    void OpenCalibrationEditor(TDatreeWizard &, TAnalysisInfo &, int) override { ++EditorsOpen; }
    void CloseCalibrationEditor() override { ++EditorsClosed; }
    bool InputText(const QString &, const QString &, QString &AText) override
    {
        // Records the text the box was opened with, before the answer overwrites it.
        Prompts.push_back(AText);
        if (TypedTexts.empty())
            return false;
        AText = TypedTexts.front();
        TypedTexts.erase(TypedTexts.begin());
        return true;
    }
    bool GetAnalysisOptions(TAnalysisInfo &, TDistTreeDlgOption) override { return ConfirmDialogs; }
    bool Launch(TWizardLaunch ALaunch, TAnalysisRecordPtr) override
    {
        // A launch that throws or is refused leaves no entry in Launches.
        if (!LaunchFailure.isEmpty())
            throw EVexaError(LaunchFailure);
        if (LaunchGoesOn)
            Launches.push_back(ALaunch);
        return LaunchGoesOn;
    }
};
