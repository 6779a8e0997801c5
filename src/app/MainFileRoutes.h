#pragma once

#include "datafiles/DataFileInfo.h"

#include <QString>
#include <QStringList>

// Where the main window sends a file, by its extension.

// The extension lists, as shown in the open dialogs' filters.
inline constexpr const char *NativeDataExtensions = "*.vex;*.vdsx;*.vexa";
inline constexpr const char *AlignmentSessionExtensions = "*.vas;*.vasx";
inline constexpr const char *FastaExtensions = FastaExtensionList;
inline constexpr const char *NexusExtensions = NexusExtensionList;
inline constexpr const char *TreeSessionExtensions = "*.vts;*.vtsx";
inline constexpr const char *NewickExtensions = "*.nwk;*.tre;*.dnd;*.ph;*.phb;*.newick";
// Text formats the text editor shows without asking (NEXUS goes to the data route first).
inline constexpr const char *OtherTextExtensions =
    "*.nexus;*.nex;*.nexorg;*.aln;*.phylip;*.phylip2;*.gcg;*.pir;*.nbrf;*.nbr;*.msf;*.ig;*.txt;*."
    "seq";
// The trace editor reads Staden traces as well as ABI ones.
inline constexpr const char *TraceFileExtensions = "*.abi;*.ab1;*.scf";

// Whether AExt (with or without its dot, any letter case) is one of the
// entries of AList. Entries are compared whole, so an empty extension or a
// fragment such as ".f" is in no list.
bool ExtensionIsListed(const QString &AExt, const char *AList);
// ".fas" for "Some/Dir/x.FAS"; empty without an extension.
QString LowerCaseExtension(const QString &AFileName);

enum class TFileRoute
{
    OpenAsData,        // the data set for analysis (OpenDataFile)
    TreeExplorer,      // a tree session or Newick file in the tree explorer
    AskAlignOrAnalyze, // "Analyze or Align File?"
    AlignmentExplorer, // straight to the alignment explorer
    TextEditor,        // the text editor without a question
    TraceEditor,       // a sequencer trace
    AskTextEditor,     // "Would you like to view the file in Text editor?"
};

// The route of a file opened from the open dialog, a drop, a template or
// another window. AFastaChoice: 0 FASTA as data, 1 in the alignment
// explorer, 2 ask.
TFileRoute RouteForExtension(const QString &AExt, int AFastaChoice);
// Whether the route replaces the active data (and so asks first to close it).
bool RouteClosesActiveData(TFileRoute ARoute);
// The question of a AskAlignOrAnalyze route: "How would you like to open this VAS file?" or "...
// fasta file?".
QString AlignOrAnalyzeQuestion(const QString &AExt);

enum class TCommandLineRoute
{
    Ignore,
    OpenAsData,
    AlignmentExplorer,
    NewickTree,
    TreeExplorer,
    TraceEditor
};
// A file named on the command line or handed over by a second start.
TCommandLineRoute CommandLineRouteFor(const QString &AFileName);
// What the main window says of a command-line file it has no route for: how
// to open it in VEXA where VEXA reads that kind at all.
QString CommandLineIgnoredMessage(const QString &AFileName);

// What the first showing of the main window does with the command line.
struct TCommandLinePlan
{
    bool RunSessionTests = false;
    QString FileToOpen;
    bool SessionTestMode = false; // open the file with questions off, then end the program
};
// AArgs without the program name.
TCommandLinePlan PlanCommandLine(const QStringList &AArgs);
