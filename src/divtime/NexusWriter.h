#pragma once

#include "divtime/ReltimeComputer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Writes a divergence-time tree as NEXUS text: a TAXA block, a TREES block
// with a translate table and one rooted tree whose nodes carry their RelTime
// values in bracketed comments.
class TNexusWriter
{
public:
    bool WriteDataCoverage = false;
    bool WriteReltimeStdErr = false;
    bool IsTimes = false;
    // Node values by node index: the divergence time and the two bounds of
    // its interval, written in this order.
    std::function<double(int)> DivTimeFunc;
    std::function<double(int)> FirstCIFunc;
    std::function<double(int)> SecondCIFunc;

    void Init(const TRelDatreeNode *ARoot, const TRelDatreeNodeArray &ANodes,
              const QStringList &ANames, int ANoOfOTUs);
    void InitWithTimeFactor(const TRelDatreeNode *ARoot, const TRelDatreeNodeArray &ANodes,
                            double ATimeFactor, const QStringList &ANames, int ANoOfOTUs);
    void SetWriteDataCoverage(bool AValue) { WriteDataCoverage = AValue; }
    void SetWriteReltimeStdErr(bool AValue) { WriteReltimeStdErr = AValue; }

    std::unique_ptr<QStringList> BuildNexus();

private:
    QString TreeText() const;
    QString Comment(const TRelDatreeNode &C) const;
    QString BranchLength(const TRelDatreeNode &V, const TRelDatreeNode &C) const;

    const TRelDatreeNode *Root = nullptr;
    const TRelDatreeNodeArray *Nodes = nullptr;
    QStringList Output;
    QStringList Names;
    int NoOfOTUs = 0;
    double TimeFactor = 1.0;
};

// The "%e" text of tree files: 15 significant digits, "E", the exponent's
// sign and three digits (1.23450000000000E+002).
QString NexusNumber(double AValue);
