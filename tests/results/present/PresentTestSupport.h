#pragma once

#include "QtPrinters.h"

// Helpers of the presenter tests: a recorder for result pages and tables,
// and likelihood results made on the committed alignments.

#include "../../foundation/ScopedConfigFolder.h"
#include "../../likelihood/MLTreeTestSupport.h"
#include "RecordingMessageSink.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "launch/run/AnalysisRecord.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ProteinModels.h"
#include "results/MatrixExport.h"
#include "results/present/ResultPageViewer.h"
#include "results/present/TableResultOutput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

// Every page a presenter shows, installed as the viewer while it lives.
class TRecordedPages : public IResultPageViewer
{
public:
    struct TPage
    {
        QString Title, Html;
        int Mode = 0;
        std::unique_ptr<TMatrixExport> Export;
        std::uint8_t ExportKind = 0;
        int HelpContext = 0;
    };
    TRecordedPages() : FPrevious(SetResultPageViewer(this)) {}
    ~TRecordedPages() override { SetResultPageViewer(FPrevious); }
    void ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                        std::unique_ptr<TMatrixExport> AExport, std::uint8_t AExportKind,
                        int AHelpContext) override
    {
        Pages.push_back(TPage{ATitle, AHtml, AMode, std::move(AExport), AExportKind, AHelpContext});
    }
    std::vector<TPage> Pages;

private:
    IResultPageViewer *FPrevious;
};

// The output dialog's answer and what was shown.
class TRecordedTableOutput : public ITableResultOutput
{
public:
    TExportType Answer = EXNoChoice;
    QString FileName;
    bool XlsRemoved = false;
    int Prompts = 0;
    QStringList EditorLines;
    QString EditorTitle;
    QStringList Opened;
    TExportType PromptUserForOutputFormat(QString &AFileName, bool ARemoveXls) override
    {
        ++Prompts;
        XlsRemoved = ARemoveXls;
        AFileName = FileName;
        return Answer;
    }
    void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override
    {
        EditorLines = ALines;
        EditorTitle = ATitle;
    }
    void OpenDocumentFile(const QString &AFileName) override { Opened << AFileName; }
};

// A record carrying a likelihood analyzer of the alignment, its likelihood
// tree built on ATree (model parameters as given, nothing optimised unless
// AOptimise).
inline TAnalysisRecordPtr LikelihoodRecord(const TTestAlignment &AAlignment, const TTreeData &ATree,
                                           std::unique_ptr<TGammaRateVariationModel> AModel,
                                           bool AOptimise, bool AGamma, bool AInvar,
                                           bool AAmino = false)
{
    // With a progress object, which the presenters must release too.
    TAnalysisRecordPtr info = NewAnalysisRecord();
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(AAlignment.Seqs, ATree.Clone(), std::move(AModel));
    analyzer->OtuNames = AAlignment.Names;
    analyzer->Initialize();
    if (AOptimise)
        analyzer->Optimize();
    info->NoOfSeqs = int(AAlignment.Seqs.size());
    info->NoOfSites = int(AAlignment.Seqs.first().size());
    info->MyTaxaNames = std::make_unique<QStringList>(AAlignment.Names);
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->AddType(AAmino ? gdAmino : gdOneNuc);
    if (AGamma)
        info->MyDistPack->AddType(gdGamma);
    if (AInvar)
        info->MyDistPack->AddType(gdInvar);
    info->MyTreePack = std::make_unique<TTreePack>();
    info->MyMLAnalyzer = std::move(analyzer);
    return info;
}

inline TMLTreeAnalyzer &AnalyzerOf(const TAnalysisInfo &AInfo)
{
    return *dynamic_cast<TMLTreeAnalyzer *>(AInfo.MyMLAnalyzer.get());
}

// Runs a committed Python script with Debian's interpreter; false (and the
// test is skipped by the caller) when the interpreter or its module is missing.
inline bool RunPeerScript(const QString &AScript, const QStringList &AArgs, QString &AOutput,
                          int &AExitCode)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        return false;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(VEXA_TEST_DATA_DIR "/") + AScript} + AArgs);
    if (!p.waitForFinished(180000))
        return false;
    AOutput = QString::fromUtf8(p.readAllStandardOutput());
    AExitCode = p.exitCode();
    return AExitCode != 3;
}
