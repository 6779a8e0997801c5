/*
 * Holds the open data set, sequences or distances, in one static object; the program-wide pointers
 * refer to it without owning it. Opening goes through Activate: it closes the former data, moves
 * the built set into its slot, sets the pointers, has the explorer made and tells the main window.
 * Closing takes the explorers first, then the pointers, then the objects, so nothing is freed
 * while a pointer still leads to it. The answers about the open data are read from those pointers
 * at each call, so they follow a change by themselves.
 */
#include "datafiles/ActiveDataSets.h"

#include "datafiles/DataOpenHooks.h"
#include "datamodel/ActiveDataInfo.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/VexaVersion.h"

#include <QFileInfo>

// These members are defined here because a unique_ptr needs the complete type to destroy its
// object, and the header only declares the data and view state classes.
TBuiltSeqData::TBuiltSeqData() = default;
TBuiltSeqData::~TBuiltSeqData() = default;
TBuiltSeqData::TBuiltSeqData(TBuiltSeqData &&) noexcept = default;
TBuiltSeqData &TBuiltSeqData::operator=(TBuiltSeqData &&) noexcept = default;
TBuiltDistData::TBuiltDistData() = default;
TBuiltDistData::~TBuiltDistData() = default;
TBuiltDistData::TBuiltDistData(TBuiltDistData &&) noexcept = default;
TBuiltDistData &TBuiltDistData::operator=(TBuiltDistData &&) noexcept = default;

namespace {

// The open data; the program-wide pointers of the data model observe it.
struct TOpenData
{
    TBuiltSeqData Seq;
    TBuiltDistData Dist;
    // Set when an explorer is asked for, so that CloseActiveData leaves the windows alone for data
    // opened without one.
    bool ExplorersMade = false;
    TActiveDataDescription Description;
};

// Made on the first call, so it does not depend on the order in which static objects of other
// files are set up.
TOpenData &Open()
{
    static TOpenData open;
    return open;
}

// For "/data/genes.fas" the caption is the prefix followed by ": Sequence Data Explorer
// (genes.fas)"; the folder is dropped.
QString ExplorerCaption(const char *AKind, const QString &AFileName)
{
    return WindowCaptionPrefix() + QStringLiteral(": ") + QLatin1String(AKind) +
           QStringLiteral(" (") + QFileInfo(AFileName).fileName() + QStringLiteral(")");
}

void Announce(const QString &AFileName, const QString &ATitle, const QString &ADescription,
              TSnTokenCode AType)
{
    // Stored before the window is told, so ActiveDataDescription already gives the new values
    // during that call, and also when no main window is registered.
    Open().Description = {AFileName, ATitle, ADescription, AType};
    if (IDataOpenMainWindow *main = DataOpenHooks().MainWindow)
        main->SetActiveDataInfo(AFileName, ATitle, ADescription, AType);
}

// What the analysis description asks about the open data, answered from it.
class TOpenDataInfo final : public IActiveDataInfo
{
public:
    bool IsSeqDataLoaded() const override { return D_InputSeqData != nullptr; }
    bool IsDistDataLoaded() const override { return D_InputDistData != nullptr; }
    bool IsNucleotideData() const override { return D_InputSeqData && D_InputSeqData->IsNuc; }
    bool IsCodingData() const override
    {
        // The coding flag counts for nucleotide data alone; a protein set with the flag on answers
        // false.
        return D_InputSeqData && D_InputSeqData->IsNuc && D_InputSeqData->IsCoding;
    }
    double GetOverallMean() const override
    {
        // 0.0 also stands for no distance data, so a caller has to ask IsDistDataLoaded to tell
        // the two apart.
        return D_InputDistData ? D_InputDistData->GetOverallMean() : 0.0;
    }
    QString GetDataKindWord() const override
    {
        if (D_InputDistData)
            return QStringLiteral("distances");
        if (!D_InputSeqData)
            return QString();
        // Coding is tested before nucleotide because coding data is nucleotide too and would
        // otherwise never get its own word.
        if (IsCodingData())
            return QStringLiteral("coding");
        return D_InputSeqData->IsNuc ? QStringLiteral("nucleotide") : QStringLiteral("protein");
    }
    QString GetCodeTableName() const override
    {
        // A true IsCodingData implies that D_InputSeqData is set. No data, non-coding data and an
        // unnamed table fall through to "Standard".
        if (IsCodingData() && !D_InputSeqData->CodeTableName.isEmpty())
            return D_InputSeqData->CodeTableName;
        return QStringLiteral("Standard");
    }
};

} // namespace

IActiveDataInfo *InstallOpenDataInfo()
{
    // Static, because the data model keeps being answered through this pointer after the function
    // returns.
    static TOpenDataInfo info;
    return SetActiveDataInfo(&info);
}

void CloseActiveData()
{
    TOpenData &open = Open();
    // The explorers hold plain pointers to the data and the view state, so they must be closed
    // while both still exist.
    if (open.ExplorersMade && DataOpenHooks().Explorers)
        DataOpenHooks().Explorers->CloseDataExplorers();
    open.ExplorersMade = false;
    // Cleared before the objects are destroyed below, so these pointers never lead to freed data.
    D_InputSeqData = nullptr;
    VS_SeqDataExplorer = nullptr;
    D_InputDistData = nullptr;
    VS_DistDataExplorer = nullptr;
    open.Seq = TBuiltSeqData();
    open.Dist = TBuiltDistData();
    // The type returns to snNoToken. Announce is not called, so the main window is not told of the
    // closing from here.
    open.Description = TActiveDataDescription();
}

bool IsDataOpen()
{
    return Open().Seq.Data || Open().Dist.Data;
}

const TActiveDataDescription &ActiveDataDescription()
{
    return Open().Description;
}

// The steps both kinds share: the old data closed, the new one stored and
// published, its explorer made and the main window told. AMakeExplorer
// creates the explorer and, for a fresh opening, initialises the view state.
template <typename TBuilt, typename TData, typename TState, typename TMake>
auto Activate(TBuilt ABuilt, TBuilt TOpenData::*ASlot, TData *&AGlobalData, TState *&AGlobalState,
              bool ACreateExplorers, TSnTokenCode AKind, TMake AMakeExplorer)
{
    // Closes data of either kind, so opening distances also drops open sequences and at most one
    // slot is filled.
    CloseActiveData();
    TOpenData &open = Open();
    TBuilt &slot = open.*ASlot;
    slot = std::move(ABuilt);
    // Taken from the slot, since ABuilt is empty after the move, and set before the explorer is
    // made, so that code run by its creation already finds the new data.
    AGlobalData = slot.Data.get();
    AGlobalState = slot.ViewState.get();
    // decltype only works out the explorer's pointer type and runs nothing, so a null Explorers is
    // not dereferenced here.
    decltype(AMakeExplorer(*DataOpenHooks().Explorers, slot)) explorer = nullptr;
    if (ACreateExplorers && DataOpenHooks().Explorers) {
        // Set before the call, so a later close still reaches the windows if making the explorer
        // raises.
        open.ExplorersMade = true;
        explorer = AMakeExplorer(*DataOpenHooks().Explorers, slot);
    }
    // Done after the explorer is made, so marks left by setting up the view do not count as
    // changes either.
    if (slot.Data->OtuInfos)
        slot.Data->OtuInfos->IsDirty = false;
    Announce(slot.FileName, slot.Title, slot.Description, AKind);
    return explorer;
}

ISeqDataExplorer *ActivateSeqData(TBuiltSeqData ABuilt, bool ACreateExplorers, bool AFromSession)
{
    // Domain marks exist for sequence data only, so their flag is cleared here and not in
    // Activate. ABuilt.Data must not be null.
    if (ABuilt.Data->DomainMarks)
        ABuilt.Data->DomainMarks->IsDirty = false;
    // Read before the call, because the order in which arguments are evaluated is open and the
    // move may empty ABuilt first.
    const TSnTokenCode kind = ABuilt.Data->IsNuc ? snNucleotide : snProtein;
    return Activate(std::move(ABuilt), &TOpenData::Seq, D_InputSeqData, VS_SeqDataExplorer,
                    ACreateExplorers, kind,
                    [AFromSession](IDataExplorerWindows &AWindows, TBuiltSeqData &ASlot) {
                        ISeqDataExplorer *explorer = AWindows.CreateSeqDataExplorer(
                            {ExplorerCaption("Sequence Data Explorer", ASlot.FileName),
                             ASlot.Data.get(), ASlot.ViewState.get(), AFromSession});
                        // A view state that comes from a session is kept as delivered; Initialize
                        // runs for a fresh opening, and only when an explorer was made.
                        if (explorer && !AFromSession)
                            ASlot.ViewState->Initialize(*ASlot.Data, *explorer);
                        return explorer;
                    });
}

IDistDataExplorer *ActivateDistData(TBuiltDistData ABuilt, bool ACreateExplorers, bool AFromSession)
{
    return Activate(std::move(ABuilt), &TOpenData::Dist, D_InputDistData, VS_DistDataExplorer,
                    ACreateExplorers, snDistance,
                    [AFromSession](IDataExplorerWindows &AWindows, TBuiltDistData &ASlot) {
                        IDistDataExplorer *explorer = AWindows.CreateDistDataExplorer(
                            {ExplorerCaption("Distance Data Explorer", ASlot.FileName),
                             ASlot.Data.get(), ASlot.ViewState.get(), AFromSession});
                        // Initialize takes the OtuInfos by reference, so a freshly opened distance
                        // set must bring them.
                        if (explorer && !AFromSession)
                            ASlot.ViewState->Initialize(*ASlot.Data->OtuInfos, *explorer);
                        return explorer;
                    });
}
