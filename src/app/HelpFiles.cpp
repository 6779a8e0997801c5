/*
 * Turns help-context numbers and topic names into addresses of the help site unpacked in the
 * private folder, and passes topic requests to the registered help window. A number becomes a page
 * name in MapHelpContextToTopic, ContextHelpPath hangs that page on the index file's path, and
 * HelpPageAddress makes a file address of the result. Whether the index file exists decides
 * between a local address and a fallback, which is empty for a topic and the online manual for the
 * manual. The handler is one process-wide slot, so SetHelpTopicHandler has to run before
 * ShowContextHelp can show anything.
 */
#include "app/HelpFiles.h"

#include "app/WebAddresses.h"
#include "foundation/PrivateFolder.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace {

// One row of the table. Prefix and Page are joined with nothing between them, so the same page
// name can stand for different topics: 2013 gives Data_Menu.htm inside the alignment menus'
// folder, while 3009, with a null prefix, gives plain Data_Menu.htm.
struct THelpTopic
{
    // The search key. Rows must stay in ascending order, because the lookup is a binary search; a
    // row added out of place could be missed or hide others, and their help would open the default
    // page. Of two rows with the same number only the first would be found.
    int Context;
    const char *Prefix; // folder of the help site, "/" encoded as "%2F", or nullptr
    const char *Page;
};

// Each prefix ends in %2F because the lookup adds no separator before the page name.
constexpr const char AssemblingData[] = "Part_II_Assembling_Data_For_Analysis%2F";
constexpr const char AlignmentMenus[] = "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_"
                                        "Alignments%2FMenu_Items_In_Alignment_Explorer%2F";
constexpr const char TextEditor[] =
    "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2F";

// Sorted by context number.
constexpr THelpTopic HelpTopics[] = {
    {2000, nullptr, "Alignment_Explorer.htm"},
    {2012, AlignmentMenus, "Toolbar_in_Alignment_Explorer.htm"},
    {2013, AlignmentMenus, "Data_Menu.htm"},
    {2014, AlignmentMenus, "Edit_Menu.htm"},
    {2015, AlignmentMenus, "Search_Menu.htm"},
    {2016, AlignmentMenus, "Menu_in_Alignment_Explorer.htm"},
    {2017, AlignmentMenus, "Web_Menu.htm"},
    {2018, AlignmentMenus, "Sequencer_Menu.htm"},
    {2019, AlignmentMenus, "Display_Menu.htm"},
    {2020, AssemblingData, "Building_Sequence_Alignments%2FClustalW%2FClustalW_Options_(DNA).htm"},
    {2021, AssemblingData,
     "Building_Sequence_Alignments%2FClustalW%2FClustal_Options_(Protein).htm"},
    {2022, AssemblingData, "Aligning_Coding_Sequences_via_Protein_Sequences.htm"},
    {2023, AssemblingData, "Web_Browser_and_Data_Miner.htm"},
    {2024, AssemblingData, "Building_Sequence_Alignments%2FBLAST%2FAbout_BLAST.htm"},
    {2025, AssemblingData, "Building_Sequence_Alignments%2FClustalW%2FAbout_ClustalW.htm"},
    {2026, AssemblingData, "Trace_Data_File_Viewer_Editor.htm"},
    {2027, AssemblingData, "Building_Sequence_Alignments%2FMUSCLE%2FAbout_Muscle.htm"},
    {2028, AssemblingData, "Building_Sequence_Alignments%2FMUSCLE%2FMuscle_Options_(DNA).htm"},
    {2029, AssemblingData, "Building_Sequence_Alignments%2FMUSCLE%2FMUSCLE_Options_(Protein).htm"},
    {2501, nullptr, "Analysis_Preferences_Maximum_Parsimony.htm"},
    {2502, nullptr, "Analysis_Preferences_Distance_Computation.htm"},
    {2503, nullptr, "Analysis_Preferences_NJ_UPGMA.htm"},
    {2504, nullptr, "Analysis_Preferences_Minimum_Evolution.htm"},
    {2505, nullptr, "Analysis_Preferences_Fisher_s_Exact_Test.htm"},
    {2506, nullptr, "Analysis_Preferences_Z-test_of_Selection.htm"},
    {2507, nullptr, "Analysis_Preferences_Pattern_Homogeneity_Analysis.htm"},
    {2585, nullptr, "Analysis_Preferences_Maximum_Likelihood.htm"},
    {2588, nullptr, "Estimate_Selection_for_each_Codon_HyPhy.htm"},
    {3002, nullptr, "Open_Data.htm"},
    {3003, nullptr, "Export_Data_(Sequence_Data_Explorer).htm"},
    {3004, nullptr, "Close_Data.htm"},
    {3006, nullptr, "Convert_To_VEXA_Format_Main_File_Menu.htm"},
    {3007, nullptr, "Printer_Setup.htm"},
    {3008, nullptr, "Exit.htm"},
    {3009, nullptr, "Data_Menu.htm"},
    {3010, nullptr, "Sequence_Data_Explorer.htm"},
    {3011, nullptr, "Setup_Select_Taxa_Groups.htm"},
    {3012, nullptr, "Setup_Select_Taxa_Groups_Dialog.htm"},
    {3013, nullptr, "Setup_Select_Genes_Domains.htm"},
    {3014, nullptr, "Select_Genetic_Code_Table.htm"},
    {3021, nullptr, "Compute_Pairwise.htm"},
    {3022, nullptr, "Compute_Overall_Mean.htm"},
    {3023, nullptr, "Compute_Within_Groups_Mean.htm"},
    {3024, nullptr, "Compute_Between_Groups_Means.htm"},
    {3025, nullptr, "Compute_Net_Between_Groups_Means.htm"},
    {3026, nullptr, "Compute_Sequence_Diversity.htm"},
    {3027, nullptr, "Pattern_Tests.htm"},
    {3030, nullptr, "UPGMA_Construct_Phylogeny.htm"},
    {3031, nullptr, "Neighbor_Joining_Construct_Phylogeny.htm"},
    {3032, nullptr, "Minimum_Evolution_Construct_Phylogeny.htm"},
    {3033, nullptr, "Maximum_Parsimony_Construct_Phylogeny.htm"},
    {3034, nullptr, "Display_Saved_Tree_Session.htm"},
    {3035, nullptr, "Display_Newick_Trees_from_File.htm"},
    {3038, nullptr, "Tajima_s_Test_Relative_Rate.htm"},
    {3040, nullptr, "Tajima_s_Test_of_Neutrality.htm"},
    {3041, nullptr, "Codon_Based_Fisher_s_Exact_Test.htm"},
    {3042, nullptr, "Codon_Based_Z-Test_large_sample.htm"},
    {3044, nullptr, "ClustalW.htm"},
    {3045, nullptr, "Open_Saved_Alignment_Session.htm"},
    {3046, nullptr, "Query_Databanks.htm"},
    {3047, nullptr, "Do_BLAST_Search.htm"},
    {3048, nullptr, "Show_Web_Browser.htm"},
    {3049, nullptr, "View_Edit_Sequencer_Files.htm"},
    {3055, nullptr, "Setup_Select_Genes_Domains_Dialog.htm"},
    {3056, nullptr, "Select_Genetic_Code_Table_Dialog.htm"},
    {3058, nullptr, "Input_Data_Format_Dialog.htm"},
    {3059, nullptr, "Molecular_Clock_Test_ML.htm"},
    {3060, nullptr, "Compute_MCL_Substitution_Matrix.htm"},
    {3061, nullptr, "Compute_MCL_Transversion_Transition_bias.htm"},
    {3062, nullptr, "Analyze_User_Tree_by_Least_Squares.htm"},
    {3063, nullptr, "Interior_Branch_Test_of_Phylogeny.htm"},
    {3065, nullptr, "Open_A_File.htm"},
    {3066, nullptr, "Save_Data_Session_To_File.htm"},
    {3067, nullptr, "Maximum_Likelihood_ML.htm"},
    {3068, nullptr, "Inferring_Ancestral_Sequences_ML.htm"},
    {3069, nullptr, "Inferring_Ancestral_Sequences_MP.htm"},
    {3070, nullptr, "Find_Best_DNA_Protein_Models_ML.htm"},
    {3071, nullptr, "Estimate_Substitution_Matrix_ML.htm"},
    {3072, nullptr, "Estimate_Transition_Transversion_Bias_ML.htm"},
    {3073, nullptr, "Estimate_Rate_Variation_among_Sites_ML.htm"},
    {3074, nullptr, "Analyze_User_Tree_by_Maximum_Likelihood.htm"},
    {3075, nullptr, "Analyze_User_Tree_by_Parsimony.htm"},
    {3076, nullptr, "Estimate_Position-by-Position_Rates_ML.htm"},
    {3077, nullptr, "Estimate_Selection_for_each_Codon_HyPhy.htm"},
    {3093, nullptr, "Time_Trees.htm"},
    {3094, nullptr, "Gene_Duplication_Inference.htm"},
    {3095, nullptr, "Calibration_Dialog.htm"},
    {3096, nullptr, "Mutation_Explorer.htm"},
    {3501, nullptr, "Export_Data_(Sequence_Data_Explorer).htm"},
    {3502, nullptr, "Translate_Untranslate_(in_Sequence_Data_Explorer).htm"},
    {3503, nullptr, "Setup_Select_Genes___Domains_(Sequence_Data_Explorer).htm"},
    {3504, nullptr, "Select_Genetic_Code_(in_Sequence_Data_Explorer).htm"},
    {3505, nullptr, "Setup_Select_Taxa_Groups_in_Sequence_Data_Explorer.htm"},
    {3506, nullptr, "Quit_Data_Viewer.htm"},
    {3507, nullptr, "Show_Only_Selected_Sequences.htm"},
    {3508, nullptr, "Use_Identical_Symbol.htm"},
    {3509, nullptr, "Color_Cells.htm"},
    {3510, nullptr, "Sort_Sequences.htm"},
    {3511, nullptr, "Sort_Sequences_By_Sequence_Name.htm"},
    {3512, nullptr, "Sort_Sequences_by_Group_Name.htm"},
    {3513, nullptr, "Sort_Sequences_by_Group_and_Sequence_Names.htm"},
    {3514, nullptr, "Sort_Sequences_As_per_Taxa_Group_Organizer.htm"},
    {3515, nullptr, "Restore_Input_Order.htm"},
    {3516, nullptr, "Show_Sequence_Names.htm"},
    {3517, nullptr, "Show_Group_Names.htm"},
    {3518, nullptr, "Change_Font.htm"},
    {3519, nullptr, "Highlight_Conserved_Sites.htm"},
    {3520, nullptr, "Highlight_Variable_Sites.htm"},
    {3521, nullptr, "Highlight_Parsimony_Informative_Sites.htm"},
    {3522, nullptr, "Highlight_Singleton_Sites.htm"},
    {3523, nullptr, "Highlight_0-fold_Degenerate_Sites.htm"},
    {3524, nullptr, "Highlight_4-fold_Degenerate_Sites.htm"},
    {3525, nullptr, "Highlight_2-fold_Degenerate_Sites.htm"},
    {3526, nullptr, "Nucleotide_Composition.htm"},
    {3527, nullptr, "Nucleotide_Pair_Frequencies.htm"},
    {3528, nullptr, "Codon_Usage.htm"},
    {3529, nullptr, "Amino_Acid_Composition.htm"},
    {3530, nullptr, "Use_All_Selected_Sites.htm"},
    {3531, nullptr, "Use_only_Highlighted_Sites.htm"},
    {3532, nullptr, "Data_Menu_(Sequence_Data_Explorer).htm"},
    {3533, nullptr, "Display_Menu_in_Sequence_Data_Explorer.htm"},
    {3534, nullptr, "Highlight_Menu_in_Sequence_Data_Explorer.htm"},
    {3535, nullptr, "Statistics_Menu_in_Sequence_Data_Explorer.htm"},
    {3537, nullptr, "Options_dialog_box.htm"},
    {3538, nullptr, "Distance_Data_Explorer.htm"},
    {3539, nullptr, "File_Menu_in_Distance_Data_Explorer.htm"},
    {3540, nullptr, "Display_Menu_in_Sequence_Data_Explorer.htm"},
    {3541, nullptr, "Average_Menu_in_Distance_Data_Explorer.htm"},
    // The distance explorer's window: its page is the one of its File menu.
    {3542, nullptr, "File_Menu_in_Distance_Matrix_Explorer.htm"},
    {3543, nullptr, "Average_Menu_in_Distance_Matrix_Explorer.htm"},
    {3544, nullptr, "Display_Menu_in_Distance_Matrix_Explorer.htm"},
    {3545, nullptr, "File_Menu_in_Distance_Matrix_Explorer.htm"},
    {3546, nullptr, "Distance_Data_Export_Options.htm"},
    {3558, nullptr, "Display_Results_in_XL_CSV_Text.htm"},
    // The readers' faults in a data file: the format they expect.
    {4525, nullptr, "VEXA_Data_File_Format.htm"},
    {5000, TextEditor, "Text_Editor.htm"},
    {5001, TextEditor, "Text_Editor.htm"},
    {5002, TextEditor, "Text_Editor.htm"},
    {5003, TextEditor, "Text_Editor.htm"},
    {5004, TextEditor, "Text_Editor.htm"},
    {5005, TextEditor, "Text_Editor.htm"},
    {5006, nullptr, "Exit_Editor_in_Text_Editor.htm"},
    {5007, TextEditor, "Text_Editor.htm"},
    {5008, TextEditor, "Text_Editor.htm"},
    {5009, TextEditor, "Text_Editor.htm"},
    {5010, TextEditor, "Text_Editor.htm"},
    {5011, TextEditor, "Text_Editor.htm"},
    {5012, TextEditor, "Text_Editor.htm"},
    {5013, TextEditor, "Text_Editor.htm"},
    {5014, TextEditor, "Text_Editor.htm"},
    {5016, nullptr, "Close_File_in_Text_Editor.htm"},
    {5017, TextEditor, "Text_Editor.htm"},
    {5018, TextEditor, "Text_Editor.htm"},
    {5019, TextEditor, "Text_Editor.htm"},
    {5020, TextEditor, "Text_Editor.htm"},
    {5021, TextEditor, "Text_Editor.htm"},
    {5022, TextEditor, "Convert_to_VEXA_Format.htm"},
    {5023, TextEditor, "Convert_to_VEXA_Format.htm"},
    {5024, TextEditor, "Format_Selected_Sequence.htm"},
    {5025, TextEditor, "Reverse_Complement.htm"},
    {5026, TextEditor, "Text_Editor.htm"},
    {5500, nullptr, "TreeExplorer_HC_files%2FTree_Explorer.htm"},
    {5502, nullptr, "TreeExplorer_HC_files%2FFile_Menu_in_Tree_Explorer.htm"},
    {5503, nullptr, "Image_Menu_in_Tree_Explorer.htm"},
    {5504, nullptr, "Subtree_Menu_in_Tree_Explorer.htm"},
    {5505, nullptr, "View_Menu_in_Tree_Explorer.htm"},
    {5506, nullptr, "Compute_Menu_in_Tree_Explorer.htm"},
    {5507, nullptr, "Options_dialog_box_in_Tree_Explorer.htm"},
    {5508, nullptr, "Tree_tab_in_Options_dialog_box.htm"},
    {5509, nullptr, "Branch_tab_in_Options_dialog_box.htm"},
    {5510, nullptr, "Labels_tab_in_Options_dialog_box.htm"},
    {5511, nullptr, "Scale_Bar_tab_in_Options_dialog_box.htm"},
    {5512, nullptr, "Information_Box.htm"},
    {5513, nullptr, "Subtree_Drawing_Options_in_Tree_Explorer.htm"},
    {5515, nullptr, "Tree_Topology_Editor.htm"},
    {6000, nullptr, "Introduction.htm"},
    {6010, nullptr, "Part_I_Getting_Started%2FA_Walk_Through_VEXA%2FVEXA_Basics.htm"},
    {6017, nullptr, "Analyze_and_Prototype_Modes.htm"},
};

constexpr const char DefaultTopic[] = "First_Time_User.htm";

} // namespace

// The base class gets the same index name that the address functions below look up, so the file
// whose absence triggers unpacking is also the one that tells them the help is ready. Changing one
// without the other would break that link.
THelpFilesManager::THelpFilesManager()
    : TPrivateArchiveFilesManager(QLatin1String(HelpArchiveName), QLatin1String(HelpIndexName))
{
}

TCheckHelpFilesThread::TCheckHelpFilesThread(QObject *AParent)
    : TPrivateArchiveThread(
          std::make_unique<THelpFilesManager>(),
          QStringLiteral("An unknown error occurred when extracting the VEXA help files"), AParent)
{
}

TCheckHelpFilesThread::~TCheckHelpFilesThread()
{
    // Called here and not left to the base class: once a base destructor runs, the derived part of
    // the object is already gone, so the work has to end while the object is still whole.
    StopAndWait();
}

QString MapHelpContextToTopic(int AHelpContext)
{
    const auto end = std::end(HelpTopics);
    // Finds the first row whose number is not below AHelpContext. That row need not match: 2001
    // lands on 2012, and 7000 lies past the last row, 6017, and gives end.
    const auto found = std::lower_bound(
        std::begin(HelpTopics), end, AHelpContext,
        [](const THelpTopic &ATopic, int AContext) { return ATopic.Context < AContext; });
    // The end test must come first, since end cannot be dereferenced. The second test turns down a
    // neighbour, so 2001, which landed on 2012, gets First_Time_User.htm.
    if (found == end || found->Context != AHelpContext)
        return QLatin1String(DefaultTopic);
    // A null prefix becomes an empty string, because the rows without a folder still go through
    // the same join. For 5025 the result is
    // Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FReverse_Complement.htm.
    return QLatin1String(found->Prefix ? found->Prefix : "") + QLatin1String(found->Page);
}

QString ContextHelpPath(const QString &ATopic)
{
    // ATopic is added unchanged, so a folder in it must already be written with %2F, as the
    // table's pages are. The path is built whether or not the index file exists; HelpTopicAddress
    // checks that before it calls here.
    return GetPrivateFile(QLatin1String(HelpIndexName), false) + QStringLiteral("#t=") + ATopic;
}

QString HelpPageAddress(const QString &APath)
{
    QString path = APath;
    // Done before leading slashes are stripped, so that leading backslashes go as well.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute path already starts with "/", which the three slashes include.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral("file:///") + path;
}

QString HelpTopicAddress(const QString &ATopic)
{
    // The bare index path is tested, before the topic is attached, because a name ending in #t=
    // and a topic is no file on disk. Only the index is checked: an unknown topic still gets an
    // address.
    if (!QFileInfo::exists(GetPrivateFile(QLatin1String(HelpIndexName), false)))
        return QString();
    return HelpPageAddress(ContextHelpPath(ATopic));
}

QString ManualAddress()
{
    const QString index = GetPrivateFile(QLatin1String(HelpIndexName), false);
    // The local address has no topic suffix, so the index page opens by itself. The check is made
    // on each call, so the answer changes from the online address to the local one as soon as the
    // index file appears.
    return QFileInfo::exists(index) ? HelpPageAddress(index) : OnlineManualAddress();
}

namespace {

// Holds the handler in a function-local static, which is built on first use and so is ready even
// for a call made during static initialisation. Returning a reference lets the setter and
// ShowContextHelp work on the same object; it starts out empty.
THelpTopicHandler &HelpTopicHandler()
{
    static THelpTopicHandler handler;
    return handler;
}

} // namespace

void SetHelpTopicHandler(THelpTopicHandler AHandler)
{
    // A later handler replaces the earlier one, and an empty one unregisters it. The slot lives
    // until the program ends, so whatever the handler captures must stay valid until it is
    // replaced.
    HelpTopicHandler() = std::move(AHandler);
}

bool ShowContextHelp(const QString &ATopic)
{
    // Calling an empty std::function throws std::bad_function_call, so the missing handler is
    // caught here and reported as false, which lets the caller choose another way to show help.
    if (!HelpTopicHandler())
        return false;
    HelpTopicHandler()(ATopic);
    // True says that the handler was called, not that the page was found.
    return true;
}
