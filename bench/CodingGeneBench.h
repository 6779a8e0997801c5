#pragma once

// The protein-coding data set that the data-set benchmarks share.
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"

#include <memory>
#include <sys/resource.h>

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

// Peak resident memory of the process in bytes.
inline double PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

// Fills AData with ATaxa used taxa of ASites coding-DNA sites, one gene over
// all of them; AResidue(site) gives each character, taxon by taxon.
template <typename TResidue>
void FillCodingDataSet(TD_InputSeqData &AData, int ATaxa, int ASites, TResidue AResidue)
{
    AData.IsNuc = true;
    AData.IsCoding = true;
    AData.NoOfTaxa = ATaxa;
    AData.NoOfSites = ASites;
    AData.OtuInfos = std::make_unique<TAllOtuInfo>();
    AData.OtuInfos->SetNoOfOtus(ATaxa);
    for (int t = 0; t < ATaxa; ++t) {
        auto o = std::make_unique<TOtuInfo>();
        o->Id = t;
        o->Name = QStringLiteral("taxon_%1").arg(t);
        o->IsUsed = true;
        char *seq = AData.AllocateSequence(*o);
        for (int s = 0; s < ASites; ++s)
            seq[s] = AResidue(s);
        AData.OtuInfos->SetOtu(t, std::move(o));
    }
    MarkOneCodingGene(AData, ASites);
    AData.Initialize();
}
