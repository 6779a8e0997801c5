#pragma once

#include "foundation/HtmlOptionsPages.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TCustomClustalW;

// The aligner's options page comes in three kinds; its reply is a list of
// texts, one a field, in the order of the page's fields.
enum class TClustalOptionsPage
{
    Codons,
    DNA,
    Protein
};

enum class TClustalOptionKind
{
    Number,
    Integer,
    Matrix,
    OnOff,
    Boolean,
    GeneticCode
};

struct TClustalOptionField
{
    int Id;
    const char *Caption;
    TClustalOptionKind Kind;
};

const std::vector<TClustalOptionField> &ClustalOptionFields(TClustalOptionsPage APage);

// The reply the page gives for the component's current options.
QStringList ClustalOptionValues(const TCustomClustalW &AClustal, TClustalOptionsPage APage,
                                const QString &ACodeTableName);

// Stores a reply into the component field by field; a text that does not
// convert raises EVexaError, keeping the fields stored before it. The codon
// page's genetic code goes to ASetGeneticCode.
void StoreClustalOptionValues(TCustomClustalW &AClustal, TClustalOptionsPage APage,
                              const QStringList &AValues,
                              const std::function<void(const QString &)> &ASetGeneticCode);

// The display names the page offers for the weight matrix of APage.
QStringList ClustalMatrixNames(TClustalOptionsPage APage);

// The options page of APage: its file, request, caption, size and help.
THtmlOptionsPageRequest ClustalOptionsPageRequest(TClustalOptionsPage APage,
                                                  const QString &AScript);

// The script that presets APage with the component's options, one statement
// a field, with the codon page's genetic code ACodeTableName.
QString ClustalOptionsPresetScript(const TCustomClustalW &AClustal, TClustalOptionsPage APage,
                                   const QString &ACodeTableName);
