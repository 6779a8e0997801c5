#pragma once

#include <QString>
#include <QStringList>

class TAllOtuInfo;
class TD_InputSeqData;

// Group, species and population names of the sequence data explorer's taxa:
// the names its popups list and their assignment to the taxa of grid rows.
namespace SeqExplorerGroups {

enum TNameField
{
    GroupField,
    SpeciesField,
    PopulationField
};

// The names in use, each once: groups sorted without regard to case, species
// and populations in the order they first occur. Blank names are left out.
QStringList PopupNames(const TAllOtuInfo &ATaxa, TNameField AField);
// The name a popup item stands for: its caption without "&".
QString NameOfItem(const QString &ACaption);
// Gives the taxa of grid rows AFirst..ALast (from 1) the name; a group named
// "outgroup" in any case makes them outgroup members, any other clears that.
// Marks the taxa list as changed.
void AssignName(TD_InputSeqData &AData, int AFirst, int ALast, TNameField AField,
                const QString &AName);
// The message for a row range that is not valid.
QString InvalidRangeMessage();

} // namespace SeqExplorerGroups
