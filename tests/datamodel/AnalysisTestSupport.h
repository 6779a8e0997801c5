#pragma once

#include "QtPrinters.h"

#include "datamodel/ActiveDataInfo.h"
#include "foundation/ErrorMessages.h"

#include <QString>
#include <vector>

// The open data as a test wants it, installed for the life of the object.
class TTestDataInfo : public IActiveDataInfo
{
public:
    // The setter returns the object that was installed before. Nested objects must therefore end
    // in reverse order of creation, as local variables do, or an outdated pointer would be put
    // back.
    TTestDataInfo() { FPrevious = SetActiveDataInfo(this); }
    ~TTestDataInfo() override { SetActiveDataInfo(FPrevious); }

    bool IsSeqDataLoaded() const override { return Seq; }
    bool IsDistDataLoaded() const override { return Dist; }
    bool IsNucleotideData() const override { return Nucleotide; }
    bool IsCodingData() const override { return Coding; }
    double GetOverallMean() const override { return OverallMean; }
    QString GetDataKindWord() const override { return KindWord; }
    QString GetCodeTableName() const override { return CodeTable; }

    // The public fields are the answers; by default no data of either kind is loaded.
    bool Seq = false;
    bool Dist = false;
    bool Nucleotide = false;
    bool Coding = false;
    double OverallMean = 0.0;
    QString KindWord;
    QString CodeTable = QStringLiteral("Standard");

private:
    IActiveDataInfo *FPrevious;
};

// Records the boxes shown instead of showing them.
class TRecordingSink : public IMessageSink
{
public:
    TRecordingSink() { FPrevious = SetMessageSink(this); }
    ~TRecordingSink() override { SetMessageSink(FPrevious); }
    void ShowWarning(const QString &m, int) override { Shown.push_back(m); }
    void ShowError(const QString &m, int) override { Shown.push_back(m); }
    void ShowInformation(const QString &, const QString &m) override { Shown.push_back(m); }
    std::vector<QString> Shown;

private:
    IMessageSink *FPrevious;
};

#include <ostream>

// Readable test failures for texts.
