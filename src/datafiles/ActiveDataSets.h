#pragma once

#include "foundation/KeywordConsts.h"

#include <QString>
#include <memory>

class IActiveDataInfo;
class IDistDataExplorer;
class ISeqDataExplorer;
class TD_InputDistdata;
class TD_InputSeqData;
class TVS_DistDataExplorer;
class TVS_SeqDataExplorer;

// A data set read from a file and complete, not yet the open one. Readers
// build into one of these, so a failure leaves the open data as it was.
struct TBuiltSeqData
{
    TBuiltSeqData();
    ~TBuiltSeqData();
    TBuiltSeqData(TBuiltSeqData &&) noexcept;
    TBuiltSeqData &operator=(TBuiltSeqData &&) noexcept;
    std::unique_ptr<TVS_SeqDataExplorer> ViewState;
    std::unique_ptr<TD_InputSeqData> Data; // follows ViewState
    QString FileName;
    QString Title;
    QString Description;
};

struct TBuiltDistData
{
    TBuiltDistData();
    ~TBuiltDistData();
    TBuiltDistData(TBuiltDistData &&) noexcept;
    TBuiltDistData &operator=(TBuiltDistData &&) noexcept;
    std::unique_ptr<TVS_DistDataExplorer> ViewState;
    std::unique_ptr<TD_InputDistdata> Data;
    QString FileName;
    QString Title;
    QString Description;
};

// What the main window is told about the open data.
struct TActiveDataDescription
{
    QString FileName;
    QString Title;
    QString Description;
    TSnTokenCode DataType = snNoToken; // snNucleotide, snProtein or snDistance
};

// Makes ABuilt the open data set: the data open before is closed (its
// explorers through the registered windows), the program-wide data set and
// view state point at the new ones, the explorers are made when
// ACreateExplorers, the changed flags are cleared and the main window is told.
// Returns the new explorer, or nullptr when none was made.
ISeqDataExplorer *ActivateSeqData(TBuiltSeqData ABuilt, bool ACreateExplorers,
                                  bool AFromSession = false);
IDistDataExplorer *ActivateDistData(TBuiltDistData ABuilt, bool ACreateExplorers,
                                    bool AFromSession = false);

// Closes the open data set, if any: explorers, data set and view state.
void CloseActiveData();
bool IsDataOpen();
const TActiveDataDescription &ActiveDataDescription();

// Lets the analysis description ask about the open data (data kind, genetic
// code, mean distance) through IActiveDataInfo; called once at start-up.
// Returns the answerer it replaces.
IActiveDataInfo *InstallOpenDataInfo();
