/*
 * Collects taxa, domains and a code table through chained calls, then turns them into a
 * TD_InputSeqData in Build. The builder just stores the specifications until then, so the order of
 * the chained calls matters only among taxa and among domains. A separate helper reads FASTA
 * fixtures into name and sequence pairs that can be passed on as taxa.
 */
#pragma once

// Builds sequence data sets in memory the way a data-file reader fills them,
// so the data-set tests need no file reader.

#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TSeqDataBuilder
{
public:
    enum TKind
    {
        Nucleotide,
        Coding,
        Protein
    };
    explicit TSeqDataBuilder(TKind AKind) : FKind(AKind) {}

    // Taxa get their Id from the order of these calls, starting at 0.
    TSeqDataBuilder &Taxon(const QString &AName, const QByteArray &ASequence,
                           const QString &AGroup = QString(), bool AUsed = true)
    {
        FTaxa.push_back({AName, ASequence, AGroup, AUsed});
        return *this;
    }
    // A gene or domain over sites AFrom..ATo (0-based, inclusive).
    TSeqDataBuilder &Domain(const QString &AName, int AFrom, int ATo, bool ACoding,
                            int ACodonStart = 0, const QString &AGeneName = QString())
    {
        FDomains.push_back({AName, AFrom, ATo, ACoding, ACodonStart, AGeneName});
        return *this;
    }
    TSeqDataBuilder &CodeTable(const QString &ATable)
    {
        FCodeTable = ATable;
        return *this;
    }

    // Leaves the builder unchanged, so it can build again. The caller owns the returned data set.
    std::unique_ptr<TD_InputSeqData> Build(TVS_SeqDataExplorer *AViewState = nullptr) const
    {
        auto d = std::make_unique<TD_InputSeqData>(AViewState);
        // Coding data counts as nucleotide data too: Coding sets both IsNuc and IsCoding.
        d->IsNuc = FKind != Protein;
        d->IsAmino = FKind == Protein;
        d->IsCoding = FKind == Coding;
        d->NoOfTaxa = int(FTaxa.size());
        // The first taxon alone decides the number of sites, so give all taxa sequences of equal
        // length.
        d->NoOfSites = FTaxa.empty() ? 0 : int(FTaxa[0].Sequence.size());
        d->OtuInfos = std::make_unique<TAllOtuInfo>();
        d->OtuInfos->SetNoOfOtus(d->NoOfTaxa);
        for (int i = 0; i < d->NoOfTaxa; ++i) {
            auto o = std::make_unique<TOtuInfo>();
            o->Id = i;
            o->Name = FTaxa[i].Name;
            o->GroupName = FTaxa[i].Group;
            o->IsUsed = FTaxa[i].Used;
            // Has to happen before the next line, which moves the taxon into OtuInfos and leaves o
            // empty.
            d->SetSequence(*o, FTaxa[i].Sequence);
            d->OtuInfos->SetOtu(i, std::move(o));
        }
        d->AllDomainInfo = std::make_unique<TAllDomainInfo>();
        d->DomainMarks = std::make_unique<TAllSiteDomainMark>();
        d->DomainMarks->SetNoOfSites(d->NoOfSites);
        for (const auto &spec : FDomains) {
            auto dom = std::make_unique<TDomainInfo>();
            dom->Name = spec.Name;
            dom->GeneName = spec.Gene;
            dom->IsCoding = spec.Coding;
            dom->CodonStart = spec.CodonStart;
            dom->FromSite = spec.From;
            dom->ToSite = spec.To;
            // The list takes ownership; the returned pointer is what the site marks refer to, so
            // the marks depend on AllDomainInfo staying alive.
            TDomainInfo *p = d->AllDomainInfo->Add(std::move(dom));
            // ToSite is included: a domain from 3 to 5 marks three sites.
            for (int s = spec.From; s <= spec.To; ++s)
                d->DomainMarks->SetItems(s, p);
        }
        if (!FCodeTable.isEmpty())
            d->SetCodeTable(FCodeTable);
        // Runs last, once taxa, domains and code table are in place. Put new settings above it.
        d->Initialize();
        return d;
    }

private:
    struct TTaxonSpec
    {
        QString Name;
        QByteArray Sequence;
        QString Group;
        bool Used;
    };
    struct TDomainSpec
    {
        QString Name;
        int From, To;
        bool Coding;
        int CodonStart;
        QString Gene;
    };
    TKind FKind;
    std::vector<TTaxonSpec> FTaxa;
    std::vector<TDomainSpec> FDomains;
    QString FCodeTable;
};

// The records of a small FASTA fixture under tests/data: (name, sequence).
inline std::vector<std::pair<QString, QByteArray>> ReadFastaFixture(const QString &ARelativePath)
{
    std::vector<std::pair<QString, QByteArray>> records;
    QFile f(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelativePath);
    // An unreadable file gives an empty list and no error, so callers should check for records.
    if (!f.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        // Trimming also removes a carriage return. Sequence lines are joined until the next
        // header: ">a x", "AC", "GT" gives ("a x", "ACGT"). Text before the first header is
        // dropped.
        const QByteArray line = raw.trimmed();
        if (line.startsWith('>'))
            records.push_back({QString::fromLatin1(line.mid(1)), QByteArray()});
        else if (!line.isEmpty() && !records.empty())
            records.back().second += line;
    }
    return records;
}
