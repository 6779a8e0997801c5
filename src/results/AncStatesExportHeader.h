#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One tree node in the header of an ancestral-state export: its number
// (taxa 1..n, then the internal nodes), the taxon name of a leaf or "-",
// and the numbers of its two descendants as text, or "-" for a leaf.
class TAncStatesExportHeaderElement
{
public:
    TAncStatesExportHeaderElement() = default;
    TAncStatesExportHeaderElement(std::int32_t AIndex, const QString &ADes1, const QString &ADes2);

    std::int32_t Index = 0;
    QString Label;
    QString Des2;
    QString Des1;

    void SetIndex(std::int32_t AValue) { Index = AValue; }
    void SetLabel(const QString &AValue) { Label = AValue; }
    void SetDes1(const QString &AValue) { Des1 = AValue; }
    void SetDes2(const QString &AValue) { Des2 = AValue; }
};

// The node table that heads an ancestral-state export; it owns its elements.
class TAncStatesExportHeader
{
public:
    // ACount elements numbered 1..ACount, with empty texts.
    explicit TAncStatesExportHeader(int ACount);

    int Count() const { return int(FItems.size()); }
    // 0-based.
    TAncStatesExportHeaderElement *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    // Every blank of every label becomes "_".
    void UnderscoreLabels();

private:
    std::vector<std::unique_ptr<TAncStatesExportHeaderElement>> FItems;
};
