// Where a file goes by its extension: the lists are compared entry by entry,
// so fragments and missing extensions reach no list.
#include "app/MainFileRoutes.h"

#include <gtest/gtest.h>

namespace {

// One row of the routing table: RouteForExtension is called with Ext and FastaChoice and must
// return Route. Ext goes in just as written, so a row can test a missing dot or upper-case
// letters.
struct TRouteCase
{
    const char *Ext;
    // Second argument of RouteForExtension. It settles the FASTA names: 0 opens .fasta as data, 1
    // sends .faa to the alignment explorer and 2 makes .fas and .fa ask. It doesn't sway the other
    // kinds shown here: .vasx still asks with 0.
    int FastaChoice;
    TFileRoute Route;
};

TEST(MainFileRoutes, ExtensionsReachTheirWindows)
{
    // The rows don't depend on each other, so a new extension can be added anywhere. Near misses
    // matter as much as hits: ".ne" is the start of ".nex" but must fall through to AskTextEditor.
    const TRouteCase cases[] = {
        {".vex", 2, TFileRoute::OpenAsData},
        {".VEX", 2, TFileRoute::OpenAsData}, // a dropped upper-case name
        {"vex", 0, TFileRoute::OpenAsData},  // the mutation window passes it without a dot
        {".vdsx", 2, TFileRoute::OpenAsData},
        {".vexa", 2, TFileRoute::OpenAsData},
        {".nex", 2, TFileRoute::OpenAsData}, // NEXUS is data before it is text
        {".nexus", 2, TFileRoute::OpenAsData},
        {".nexorg", 2, TFileRoute::OpenAsData},
        {".vts", 2, TFileRoute::TreeExplorer},
        {".vtsx", 2, TFileRoute::TreeExplorer},
        {".nwk", 2, TFileRoute::TreeExplorer},
        {".newick", 2, TFileRoute::TreeExplorer},
        {".phb", 2, TFileRoute::TreeExplorer},
        {".vas", 2, TFileRoute::AskAlignOrAnalyze},
        {".vasx", 0, TFileRoute::AskAlignOrAnalyze},
        {".fas", 2, TFileRoute::AskAlignOrAnalyze},
        {".fasta", 0, TFileRoute::OpenAsData},
        {".faa", 1, TFileRoute::AlignmentExplorer},
        {".fa", 2, TFileRoute::AskAlignOrAnalyze}, // the commonest FASTA name of all
        {".aln", 2, TFileRoute::TextEditor},       // no question
        {".phylip2", 2, TFileRoute::TextEditor},
        {".msf", 2, TFileRoute::TextEditor},
        {".txt", 2, TFileRoute::TextEditor},
        {".abi", 2, TFileRoute::TraceEditor},
        {".ab1", 2, TFileRoute::TraceEditor},
        {".scf", 2, TFileRoute::TraceEditor},
        {".xyz", 2, TFileRoute::AskTextEditor},
        // Fragments of list entries and missing extensions match nothing.
        {"", 2, TFileRoute::AskTextEditor},
        {".", 2, TFileRoute::AskTextEditor},
        {".f", 2, TFileRoute::AskTextEditor},
        {".a", 2, TFileRoute::AskTextEditor},
        {".ne", 2, TFileRoute::AskTextEditor},
        {".fas;*.fst", 2, TFileRoute::AskTextEditor},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the wrong rows, each
    // named by its extension and choice.
    for (const TRouteCase &c : cases)
        EXPECT_EQ(RouteForExtension(QString::fromLatin1(c.Ext), c.FastaChoice), c.Route)
            << c.Ext << " " << c.FastaChoice;
}

TEST(MainFileRoutes, OnlyTheDataRouteClosesTheActiveData)
{
    EXPECT_TRUE(RouteClosesActiveData(TFileRoute::OpenAsData));
    // The routes are listed by hand, so a route added to TFileRoute is not checked here until it
    // is added to this list.
    for (TFileRoute route :
         {TFileRoute::TreeExplorer, TFileRoute::AskAlignOrAnalyze, TFileRoute::AlignmentExplorer,
          TFileRoute::TextEditor, TFileRoute::TraceEditor, TFileRoute::AskTextEditor})
        EXPECT_FALSE(RouteClosesActiveData(route));
    // The question names the file kind: .vas gives "VAS", while .fsa gives the general word
    // "fasta" and not its own extension.
    EXPECT_EQ(AlignOrAnalyzeQuestion(".vas"), "How would you like to open this VAS file?");
    EXPECT_EQ(AlignOrAnalyzeQuestion(".fsa"), "How would you like to open this fasta file?");
}

TEST(MainFileRoutes, CommandLineFilesByLowerCasedExtension)
{
    // Mixed case such as "a.Fasta" and "A.VDSX" must route like lower case. Unlike the window's
    // routes, nothing here asks: .fa goes straight to the alignment explorer, and .txt is ignored.
    const std::pair<const char *, TCommandLineRoute> cases[] = {
        {"/d/a.vex", TCommandLineRoute::OpenAsData},
        {"/d/A.VDSX", TCommandLineRoute::OpenAsData},
        {"/d/a.nex", TCommandLineRoute::OpenAsData},
        {"/d/a.Fasta", TCommandLineRoute::AlignmentExplorer},
        {"/d/a.fa", TCommandLineRoute::AlignmentExplorer},
        {"/d/a.nwk", TCommandLineRoute::NewickTree},
        {"/d/a.vtsx", TCommandLineRoute::TreeExplorer},
        {"/d/a.vas", TCommandLineRoute::AlignmentExplorer},
        {"/d/a.ab1", TCommandLineRoute::TraceEditor},
        {"/d/a.ABI", TCommandLineRoute::TraceEditor},
        {"/d/a.scf", TCommandLineRoute::TraceEditor},
        {"/d/A.SCF", TCommandLineRoute::TraceEditor},
        {"/d/a.txt", TCommandLineRoute::Ignore},
        {"/d/noextension", TCommandLineRoute::Ignore},
        {"/d.vex/noextension", TCommandLineRoute::Ignore},
    };
    for (const auto &[file, route] : cases)
        EXPECT_EQ(CommandLineRouteFor(QString::fromLatin1(file)), route) << file;
    // The extension starts at the last dot and keeps it, so "y.Z.FAS" gives ".fas" and not
    // ".z.fas". Without a dot in the name the result is empty.
    EXPECT_EQ(LowerCaseExtension("/x/y.Z.FAS"), ".fas");
    EXPECT_EQ(LowerCaseExtension("/x/y"), "");
}

TEST(MainFileRoutes, CommandLinePlans)
{
    // The arguments and the three plan fields they must produce. The position of the keyword
    // decides: in first place it runs the session tests and drops a file after it, while after a
    // file it only turns on the session mode for that file.
    struct TCase
    {
        QStringList Args;
        bool Tests;
        QString File;
        bool SessionMode;
    };
    // Rows that expect no file use "". Qt compares a null and an empty QString as equal, so the
    // plan may leave FileToOpen unset.
    const TCase cases[] = {
        {{}, false, "", false},
        {{"session_test"}, true, "", false},
        {{"session_test", "a.vex"}, true, "", false},
        {{"a.vex"}, false, "a.vex", false},
        {{"a.vex", "session_test"}, false, "a.vex", true},
        {{"a.vex", "Session_Test"}, false, "a.vex", false}, // the keyword is exact
        {{"SESSION_TEST"}, false, "SESSION_TEST", false},
    };
    // The arguments are joined into each failure text, since the three checks of a row would
    // otherwise not say which row failed.
    for (const TCase &c : cases) {
        const TCommandLinePlan plan = PlanCommandLine(c.Args);
        EXPECT_EQ(plan.RunSessionTests, c.Tests) << c.Args.join(' ').toStdString();
        EXPECT_EQ(plan.FileToOpen, c.File) << c.Args.join(' ').toStdString();
        EXPECT_EQ(plan.SessionTestMode, c.SessionMode) << c.Args.join(' ').toStdString();
    }
}

} // namespace
