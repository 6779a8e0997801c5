#pragma once

#include "foundation/FileKinds.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAncStatesExportHeader;
class TComputeParsimInfo;
class TExcelWrite;

// The letters A, T, C, G of a nucleotide state set in that order; "?" for
// 255 or more (every state).
QString NucStatesText(std::int32_t ASet);
// The one-letter codes of the amino acids of a state set (bit order
// "ACDEFGHIKLMNPQRSTVWY"); "?" when the set holds all twenty.
QString AminoStatesText(std::int32_t ASet);

// Writes the maximum-parsimony state sets of every node of a tree at every
// site: a fixed-width text table, or a workbook in blocks of 60 sites. One
// exporter serves one export; the header and the parsimony information stay
// the caller's and must outlive it. GUI thread only.
class TParsimonyAncestralStatesExporter
{
public:
    static constexpr int SitesPerBlock = 60;

    TParsimonyAncestralStatesExporter(TComputeParsimInfo *AParsimInfo,
                                      TAncStatesExportHeader *AHeader, int ANoOfTaxa,
                                      int ANoOfNodes);
    ~TParsimonyAncestralStatesExporter();
    TParsimonyAncestralStatesExporter(const TParsimonyAncestralStatesExporter &) = delete;
    TParsimonyAncestralStatesExporter &
    operator=(const TParsimonyAncestralStatesExporter &) = delete;

    // Types 0, 1 and 10 raise "Invalid export type for ancestral states".
    // False when a saved file does not exist afterwards.
    bool Export(TExportType AExportType, const QString &AFileName);

    void ComputeStates();
    void BuildText();
    void BuildWorkbook();
    int WidestState() const;
    const QStringList &TextLines() const { return FLines; }
    TExcelWrite &Workbook() const { return *FWorkbook; }
    const QString &StateText(int ANode, int ASite) const
    {
        return FStates[size_t(ANode)][size_t(ASite)];
    }

    // Shown on the "Filename: " line (its folder is left out).
    QString DataFileName;
    // The text editor and the desktop's opener; a display type without one
    // opens nothing.
    std::function<void(const QStringList &ALines, const QString &ATitle)> OpenStringsInTextEditor;
    std::function<void(const QString &AFileName)> OpenDocument;

private:
    int NoOfSites() const;

    TComputeParsimInfo *FParsimInfo;
    TAncStatesExportHeader *FHeader;
    int FNoOfTaxa;
    int FNoOfNodes;
    QStringList FLines;
    std::unique_ptr<TExcelWrite> FWorkbook;
    std::vector<std::vector<QString>> FStates;
};

// The width of the index and descendant columns of the text table: 9 while
// ANoOfNodes has fewer than five digits, else its digit count plus 4.
int AncStatesIndexWidth(int ANoOfNodes);
