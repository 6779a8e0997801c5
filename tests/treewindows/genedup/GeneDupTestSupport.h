/*
 * Runs the gene duplication wizard without its dialogs and turns trees into values that a test can
 * compare. TTestPorts gives the answers a user would give and records what it was asked;
 * TWizardRun joins it to a wizard and keeps a copy of each presented result. A test fills the
 * ports, launches, and lets WaitForRuns turn the event loop until the search threads are gone.
 * MarkedClades then reads the duplication and speciation marks off a result tree.
 */
#pragma once

#include "TestFiles.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "launch/run/ThreadTerminators.h"
#include "treewindows/genedup/GeneDuplicationsWizard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <functional>
#include <set>

// Answers the wizard's questions from queues a test fills.
class TTestPorts : public IGeneDupWizardPorts
{
public:
    std::deque<QString> Files;
    // Unlike Files, this is not used up: each call of RunSpeciesMap gives the same answer, and an
    // unset value passes on no map.
    std::optional<QStringList> Map;
    // The Newick text the user roots the tree to, or empty for a cancel.
    QString RootedNewick;
    QStringList Messages;
    QStringList RootingSpecies;

    QString AskTreeFile(const QString &) override
    {
        // With the queue empty the answer is an empty name, which the wizard sees as a cancelled
        // open dialog.
        if (Files.empty())
            return QString();
        const QString f = Files.front();
        Files.pop_front();
        return f;
    }
    std::optional<QStringList> RunSpeciesMap(const QStringList &ATaxa) override
    {
        Taxa = ATaxa;
        return Map;
    }
    // Gives 1 when the list now holds the rooted tree, 2 for a cancel, which leaves the list
    // alone, and 3 when RootedNewick does not parse, by which time the old trees are already
    // deleted.
    int RunRootingWindow(TTreeList &AList, const QStringList &ASpecies, bool) override
    {
        RootingSpecies = ASpecies;
        if (RootedNewick.isEmpty())
            return 2;
        AList.DeleteAll();
        return AList.ImportFromNewick(RootedNewick, nullptr, false) ? 1 : 3;
    }
    void ShowMessage(const QString &AMessage) override { Messages << AMessage; }
    QStringList Taxa;
};

// Clades (sorted taxon names) of the internal nodes that a tree marks.
using TClades = std::set<QStringList>;

// The two marks are read separately, so a clade may be in one set, in both or in neither.
struct TMarked
{
    TClades Duplications, Speciations;
};

// Tips are nodes 0 to n-1 and NodeArray(k) is node n+k. The taxa are gathered in one upward pass,
// which relies on children coming before their parent. For ((g0,g1),g2), n is 3: node 3 gets
// {g0,g1} and node 4, the root, gets all three. The tree needs at least one taxon.
inline TMarked MarkedClades(const TTreeList &AList, int ATree)
{
    const TTreeData &tree = *AList.Items(ATree);
    const int n = tree.NoOfOTUs();
    std::vector<QStringList> below(size_t(2 * n - 1));
    for (int i = 0; i < n; ++i)
        below[size_t(i)] = {AList.OTUName(i)};
    TMarked marked;
    for (int k = 0; k < n - 1; ++k) {
        QStringList names =
            below[size_t(tree.NodeArray(k).des1)] + below[size_t(tree.NodeArray(k).des2)];
        names.sort();
        below[size_t(n + k)] = names;
        if (tree.IsGeneDupEvent(n + k))
            marked.Duplications.insert(names);
        if (tree.IsSpeciationEvent(n + k))
            marked.Speciations.insert(names);
    }
    return marked;
}

// Pair i describes node n+i, and the last node, 2n-2, is the root, so n names need n-1 pairs with
// the root's pair last. Names a, b, c with pairs {0,1} and {3,2} give ((a,b),c);
inline QString NewickOf(const std::vector<std::pair<int, int>> &APairs, const QStringList &ANames)
{
    const int n = int(ANames.size());
    std::function<QString(int)> write = [&](int v) -> QString {
        if (v < n)
            return ANames[v];
        return QLatin1Char('(') + write(APairs[size_t(v - n)].first) + QLatin1Char(',') +
               write(APairs[size_t(v - n)].second) + QLatin1Char(')');
    };
    return write(2 * n - 2) + QLatin1Char(';');
}

// Gives false if threads are still alive after 60 seconds. It returns as soon as the count is
// zero, so events posted at the very end may still be waiting.
inline bool WaitForRuns()
{
    QDeadlineTimer limit(60000);
    while (TThreadTerminator::LiveCount() > 0) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents does not deliver deferred deletes when called outside a running event
        // loop, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// A wizard with a results catcher.
struct TWizardRun
{
    // Ports must stay declared before Wizard, which is constructed from it.
    TTestPorts Ports;
    TGeneDuplicationsWizard Wizard{Ports};
    std::vector<std::unique_ptr<TTreeList>> Results;
    std::vector<TGeneDupsInfo> Counts;
    TWizardRun()
    {
        Wizard.Present = [this](TAnalysisRecordPtr AInfo) {
            auto list = std::make_unique<TTreeList>();
            list->Assign(*AInfo->MyOriTreeList());
            Results.push_back(std::move(list));
            // A record without counts adds default ones, so that Counts[i] always belongs to
            // Results[i].
            Counts.push_back(AInfo->GeneDupsInfo() ? *AInfo->GeneDupsInfo() : TGeneDupsInfo());
        };
    }
    // False means either that the wizard refused to launch or that the search ran out of time.
    bool Launch()
    {
        if (!Wizard.LaunchSearch())
            return false;
        return WaitForRuns();
    }
};

// Taxa g0..g(n-1) with their species as map lines.
inline QStringList MapOf(const QStringList &ASpecies)
{
    // Species a, a, b become g0=a, g1=a, g2=b, with the same taxon names as GeneNames makes.
    QStringList lines;
    for (int i = 0; i < ASpecies.size(); ++i)
        lines << QStringLiteral("g%1=%2").arg(i).arg(ASpecies[i]);
    return lines;
}

inline QStringList GeneNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("g%1").arg(i);
    return names;
}

// The file lasts only as long as ADir, which removes its contents when it is destroyed.
inline QString WriteTree(QTemporaryDir &ADir, const QString &AName, const QString &ANewick)
{
    const QString path = ADir.filePath(AName);
    WriteFileBytes(path, ANewick.toUtf8());
    return path;
}
