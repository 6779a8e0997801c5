/*
 * Supplies the main window's fixed presentation data: menu colors, toolbar captions and positions,
 * help context numbers, and the citation and prototype mode texts. The tables are built on first
 * use and handed out by reference, while the remaining functions compute their result from their
 * arguments alone. Toolbar captions and image widths are tied together by position, and help
 * numbers are found by action name.
 */
#include "app/MainWindowLayout.h"

const TMenuColorScheme &MainMenuColors()
{
    // Built on the first call and alive until the program ends, so callers may hold on to the
    // reference.
    static const TMenuColorScheme scheme;
    return scheme;
}

// Reads a color stored as 0x00BBGGRR, with red in the lowest byte: 0x00FF8040 gives red 64, green
// 128, blue 255. A value with any bit set in its top byte carries no color of its own and yields
// ASystemColor.
TRgb RgbOfColorValue(std::uint32_t AValue, TRgb ASystemColor)
{
    if ((AValue & 0xFF000000u) != 0)
        return ASystemColor;
    return {int(AValue & 0xFF), int((AValue >> 8) & 0xFF), int((AValue >> 16) & 0xFF)};
}

const QStringList &TopToolbarNames()
{
    // The order is significant: TopToolbarImageWidth singles out positions 0 and 11, which are
    // "Align" and "Diagnose" here. Inserting or removing a caption means adjusting those numbers
    // too.
    static const QStringList names = {"Align",     "Data",      "Models",    "Distance",
                                      "Diversity", "Phylogeny", "User Tree", "Ancestors",
                                      "Selection", "Rates",     "Clocks",    "Diagnose"};
    return names;
}

int TopToolbarImageWidth(int AIndex)
{
    // The first and last images are wider; any other index, even one outside the toolbar, gets 72.
    return AIndex == 0 || AIndex == 11 ? 78 : 72;
}

// Returns one left edge per input pair, in the same order, so the result can be matched back by
// index. Hidden images get -1 and take up no room, which lets the later ones close the gap. Widths
// 78, 72 (hidden) and 72 give 11, -1 and 88.
std::vector<int> ArrangeToolbarImages(const std::vector<std::pair<int, bool>> &AWidthAndVisible)
{
    std::vector<int> lefts;
    int x = 11;
    for (const auto &[width, visible] : AWidthAndVisible) {
        if (!visible) {
            lefts.push_back(-1);
            continue;
        }
        lefts.push_back(x);
        // Advancing by one less than the width makes neighboring images overlap by a pixel.
        x += width - 1;
    }
    return lefts;
}

const std::vector<std::pair<const char *, int>> &MainWindowHelpContexts()
{
    // Several actions share a number because they share a help topic, so a number can't be traced
    // back to a single action. Names must be unique: the lookup stops at the first match.
    static const std::vector<std::pair<const char *, int>> table = {
        {"", 3000},
        {"DataPopupMenu", 3009},
        {"OpenFileAction", 3065},
        {"DataOpenAFileAction", 3065},
        {"OpenTextEditorAction", 5000},
        {"ConvertToVexaFormatAction", 3006},
        {"SaveDataAction", 3066},
        {"ExportDataAction", 3003},
        {"CloseDataAction", 3004},
        {"ExploreDataAction", 3010},
        {"SelectGeneDomainAction", 3013},
        {"SelectTaxaGroupAction", 3011},
        {"SelectGeneticCodeAction", 3014},
        {"OpenAlignmentAction", 3045},
        {"BuildAlignmentAction", 3044},
        {"EditSequencerAction", 3049},
        {"DataPrinterSetupAction", 3007},
        {"DataExitAction", 3008},
        {"ConstructNJTreeAction", 3031},
        {"ConstructMETreeAction", 3032},
        {"ConstructUPGMATreeAction", 3030},
        {"ConstructMLTreeAction", 3067},
        {"ConstructMPTreeAction", 3033},
        {"CodonZTestAction", 3042},
        {"CodonFisherTestAction", 3041},
        {"TajimaNeutralityTestAction", 3040},
        {"EstimateSelectionForEachCodonAction", 3077},
        {"TajimaRateTestAction", 3038},
        {"MolecularClockTestAction", 3059},
        {"AncestralSeqsMLAction", 3068},
        {"AncestralSeqsMPAction", 3069},
        {"FindBestDNAAction", 3070},
        {"SubstitutionMatrixAction", 3071},
        {"TransitionBiasAction", 3072},
        {"GammaParameterMLAction", 3073},
        {"MCLMatrixAction", 3060},
        {"MCLBiasAction", 3061},
        {"PositionByPositionRatesMLAction", 3076},
        {"PatternDisparityAction", 3027},
        {"CompositionDistanceAction", 3027},
        {"DisparityIndexAction", 3027},
        {"NucleotideCompAction", 3526},
        {"AminoAcidCompAction", 3529},
        {"CodonUsageAction", 3528},
        {"PairwiseDistanceAction", 3021},
        {"OverallMeanDistanceAction", 3022},
        {"WithinMeanDistanceAction", 3023},
        {"BetweenMeanAction", 3024},
        {"NetMeanAction", 3025},
        {"MeanDiversityWithinAction", 3026},
        {"MeanDiversityEntireAction", 3026},
        {"MeanDiversityInterPopAction", 3026},
        {"CoefficientOfDifferentiationAction", 3026},
        {"AnalyzeTreeLSAction", 3062},
        {"AnalyzeTreeMLAction", 3074},
        {"AnalyzeTreeMPAction", 3075},
        {"OpenTreeSessionAction", 3034},
        {"VEXABrowserAction", 3048},
        {"ShowBrowserAction", 3048},
        {"QueryDatabankAction", 3046},
        {"BLASTAction", 3047},
    };
    return table;
}

int MainWindowHelpContext(const QString &AActionName)
{
    // The comparison is case-sensitive and covers the whole name. An empty AActionName matches the
    // first entry and gives 3000, while an unknown name falls through to 0.
    for (const auto &[name, context] : MainWindowHelpContexts())
        if (AActionName == QLatin1String(name))
            return context;
    return 0;
}

QString GetCitationHtml(const QString &AWebAddress)
{
    QString html = QStringLiteral("<html><head>");
    html += QStringLiteral("<style type=\"text/css\">body { font-family: ") +
            QStringLiteral("Open Sans") + QStringLiteral("; ") + QStringLiteral("color:#333333;") +
            QStringLiteral("background-color: #FFFFFF;") + QStringLiteral("font-size: 18px; ") +
            QStringLiteral("margin: 2px 0px 2px 0px; }") + QStringLiteral("</style>");
    html += QStringLiteral("</head><body>");
    html += QStringLiteral("<h2>Citing VEXA in Publications</h2>");
    html += QStringLiteral(
        "<p>If you wish to cite VEXA in your publications, we suggest the following:");
    // The version number is written out twice, in the text citation and in the bibliography entry,
    // and both have to change together.
    html += QStringLiteral(
        "<ul><li>In the text: &quot;... were conducted in VEXA X (the VEXA development team, "
        "version 10.0.4).&quot;</li>"
        "<li>In the bibliography: VEXA development team. VEXA X: a workbench for molecular "
        "evolutionary and phylogenetic analysis, version 10.0.4.</li></ul></p>");
    // The address is escaped, so characters such as & and < show as typed instead of being read as
    // markup. It appears as bold text, not as a clickable link.
    html += QStringLiteral(
                "<p>Publication PDF available at: <blockquote style=\"color:#000000;\"><b>") +
            AWebAddress.toHtmlEscaped() + QStringLiteral("</b></blockquote></p>");
    html += QStringLiteral("</body></html>");
    return html;
}

QStringList PrototyperNoticeLines()
{
    // The second and third entries form one sentence split over two lines, so they must be shown
    // in this order.
    return {QStringLiteral("Running in Prototype mode"),
            QStringLiteral("Click the \"Analyze\" button to unlock"),
            QStringLiteral("all VEXA GUI features")};
}
