#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAnalysisInfo;
class TCalibrations;
class TCalibrationTime;
class TTreeList;

// The detail edits of one calibration as the user typed them.
struct TCalibrationFields
{
    QString TaxonA, TaxonB, Name, MrcaLabel, MinTime, MaxTime;
    QString Taxon, SampleTime; // sample times
};

enum class TCalibrationField
{
    None,
    TaxonA,
    TaxonB,
    Name,
    MrcaLabel,
    MinTime,
    MaxTime,
    Taxon,
    SampleTime
};

// The first check that the edits fail: its message and the edit to focus.
struct TCalibrationCheck
{
    QString Message;
    TCalibrationField Field = TCalibrationField::None;
    bool Ok() const { return Message.isEmpty(); }
};

// Checks the edits of kind AKind (0 constraints, 1 sample times) in the
// editor's order; sample years run from 1977 to ACurrentYear.
TCalibrationCheck ValidateCalibrationFields(int AKind, const TCalibrationFields &AFields,
                                            int ACurrentYear);

// What the calibration editor edits: the calibrations of one kind for the
// record's tree, the taxa to choose from, and the Finished and Import
// protocols. The editor window shows it and forwards the user's edits.
class TCalibrationEditModel
{
public:
    TCalibrationEditModel();
    ~TCalibrationEditModel();
    TCalibrationEditModel(const TCalibrationEditModel &) = delete;
    TCalibrationEditModel &operator=(const TCalibrationEditModel &) = delete;

    // 0 or 1; other kinds raise "invalid calibration type - this is a bug".
    void SetCalibrationType(int AKind);
    int CalibrationType() const { return FKind; }
    // The record (not owned) whose tree list gives the taxa: for constraints
    // the ingroup taxa, cleaned; for sample times every taxon.
    void SetAnalysisInfo(TAnalysisInfo *AInfo);
    TAnalysisInfo *AnalysisInfo() const { return FInfo; }
    const QStringList &TaxonNames() const { return FTaxa; }
    // Finds a calibration's node from its taxa and labels; false: none.
    std::function<bool(TCalibrationTime &)> OnResolveCalibration;
    int CurrentYear = 0; // 0: this year

    TCalibrations &Calibrations() { return *FCalibrations; }
    int Count() const;
    TCalibrationTime &At(int AIndex) const;
    bool NeedsResolve(int AIndex) const { return FNeedsResolve[size_t(AIndex)]; }
    void ClearCalibrations();
    void SetCalibrations(const TCalibrations &ASource);

    // A new calibration chosen from the lists (taxon A the first name); its index.
    int NewCalibration();
    // A new calibration on the tree's node ADisplayNodeId; its index.
    int AddCalibrationAtNode(int ADisplayNodeId);
    void Delete(int AIndex);
    // A calibration that is not valid cannot be checked again.
    void SetSelected(int AIndex, bool AValue);

    // The edits of calibration AIndex as the editor shows them.
    TCalibrationFields Fields(int AIndex) const;
    // Every change of an edit is stored at once.
    void SetTaxonA(int AIndex, const QString &AName);
    void SetTaxonB(int AIndex, const QString &AName);
    void SetSampleTaxon(int AIndex, const QString &AName);
    void SetName(int AIndex, const QString &AText);
    void SetMrcaLabel(int AIndex, const QString &AText);
    void SetMinTime(int AIndex, const QString &AText);
    void SetMaxTime(int AIndex, const QString &AText);
    void SetSampleTime(int AIndex, const QString &AText);

    // The field checks of every checked calibration, in list order: empty
    // when all pass, else the first message with AIndex/AField at fault.
    QString CheckSelected(int &AIndex, TCalibrationField &AField) const;
    // Finished: empty when the calibrations were accepted, else the message
    // to show, with AIndex/AField the calibration and edit at fault (-1/None
    // when none is).
    QString Finish(int &AIndex, TCalibrationField &AField);
    // Appends the calibrations of a calibration file; the messages to show.
    QStringList Import(const QString &AFileName);
    // The calibration-file lines of every (or every selected) calibration.
    QStringList ExportLines(bool ASelectedOnly) const;

private:
    void Append(std::unique_ptr<TCalibrationTime> ACalibration, bool ANeedsResolve);
    void Resolve(int AIndex);

    int FKind = 0;
    TAnalysisInfo *FInfo = nullptr;
    QStringList FTaxa;
    std::unique_ptr<TCalibrations> FCalibrations;
    std::vector<bool> FNeedsResolve;
};
