/*
 * Builds the numbered node table up front for callers to fill in through Items. Numbers start at 1
 * but positions at 0, so Items(0) has Index 1.
 */
#include "results/AncStatesExportHeader.h"

TAncStatesExportHeaderElement::TAncStatesExportHeaderElement(std::int32_t AIndex,
                                                             const QString &ADes1,
                                                             const QString &ADes2)
    : Index(AIndex), Des2(ADes2), Des1(ADes1)
{
}

TAncStatesExportHeader::TAncStatesExportHeader(int ACount)
{
    // A negative count must not reach the conversion to size_t, where it would become a huge
    // reservation.
    FItems.reserve(size_t(ACount > 0 ? ACount : 0));
    for (int i = 1; i <= ACount; ++i)
        FItems.push_back(std::make_unique<TAncStatesExportHeaderElement>(i, QString(), QString()));
}

void TAncStatesExportHeader::UnderscoreLabels()
{
    for (auto &item : FItems)
        item->Label.replace(QLatin1Char(' '), QLatin1Char('_'));
}
