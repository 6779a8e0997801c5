#pragma once

// One protein-coding gene over every site of a benchmark's data set.
#include "datamodel/MD_InputSeqData.h"
#include "datamodel/MDomainInfo.h"

#include <memory>

inline void MarkOneCodingGene(TD_InputSeqData &AData, int ASites)
{
    AData.AllDomainInfo = std::make_unique<TAllDomainInfo>();
    auto gene = std::make_unique<TDomainInfo>();
    gene->Name = QStringLiteral("gene");
    gene->IsGene = true;
    gene->IsCoding = true;
    gene->FromSite = 0;
    gene->ToSite = ASites - 1;
    TDomainInfo *g = AData.AllDomainInfo->Add(std::move(gene));
    AData.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    AData.DomainMarks->SetNoOfSites(ASites);
    for (int s = 0; s < ASites; ++s)
        AData.DomainMarks->SetItems(s, g);
}
