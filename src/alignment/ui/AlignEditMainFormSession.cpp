// The explorer's session file, its text exports and the hand-off of the
// alignment to the main window.
#include "alignment/ui/AlignEditMainForm.h"

#include "alignment/AlignGrid.h"
#include "alignment/ClustalW.h"
#include "alignment/ui/AlignGridView.h"
#include "datafiles/AlignmentSessionFile.h"
#include "datamodel/ColList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <new>

namespace {

// How often a long save shows its progress and looks at its Stop button.
constexpr qint64 SessionSaveReportMs = 500;

void ShowError(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}

QString WithExtension(const QString &AFileName, const QString &AExtension)
{
    return ReplacedFileExtension(AFileName, AExtension);
}

// The font style bits of the session file: bold, italic, underline, strike-out.
std::int32_t FontStyleBits(const QFont &AFont)
{
    // Each style has its own bit, so they add up: bold and underlined gives 1 + 4 = 5.
    // ReadSessionFile tests the same four bits, so a change here has to be made there too.
    return (AFont.bold() ? 1 : 0) | (AFont.italic() ? 2 : 0) | (AFont.underline() ? 4 : 0) |
           (AFont.strikeOut() ? 8 : 0);
}

// Colours are kept as the red, green and blue bytes from the low end.
std::int32_t ColourValue(const QColor &AColour)
{
    // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. The alpha of the colour is not
    // kept.
    return std::int32_t(AColour.red() | (AColour.green() << 8) | (AColour.blue() << 16));
}

// The inverse of ColourValue: 33023 gives back red 255, green 128, blue 0. The masks cut off
// whatever lies above the byte wanted, and the colour comes out opaque.
QColor ColourOf(std::int32_t AValue)
{
    return QColor(AValue & 0xFF, (AValue >> 8) & 0xFF, (AValue >> 16) & 0xFF);
}

// Restores a value when the scope ends, however it ends.
template <typename T> class TRestore
{
public:
    // The old value is copied in the initialiser list, before the body overwrites it.
    TRestore(T &AValue, T ATemporary) : FValue(AValue), FSaved(AValue) { AValue = ATemporary; }
    ~TRestore() { FValue = FSaved; }

private:
    // A reference to the caller's variable, which therefore has to outlive this object.
    T &FValue;
    T FSaved;
};

} // namespace

// Runs the work and turns an EVexaError or a lack of memory into a message and a false result. A
// caller that gets false need not report anything more; exceptions of other types pass through.
bool TAlignEditMainForm::Guarded(const std::function<void()> &AWork)
{
    try {
        AWork();
        return true;
    } catch (const EVexaError &E) {
        ShowError(E.message());
    } catch (const std::bad_alloc &) {
        ShowError(QStringLiteral("Not enough memory for this alignment."));
    }
    return false;
}

// ---- session file ----

bool TAlignEditMainForm::SaveSession(const QString &AFileName)
{
    TAlignGrid &grid = DnaGrid();
    // The flag is kept from before the data are collected and put back right after, so a save that
    // fails or is stopped leaves the alignment marked as it was.
    const bool modified = grid.IsModified;
    bool stopped = false;
    const bool saved = Guarded([&] {
        TAlignmentSession session;
        grid.SaveSessionData(session.Grid);
        grid.IsModified = modified;
        const QFont font = DnaGridView->font();
        session.Grid.FontName = font.family();
        session.Grid.FontColor = ColourValue(DnaGridView->palette().color(QPalette::Text));
        // Qt gives -1 here for a font sized in pixels; ReadSessionFile ignores such a size and
        // keeps the one the view has.
        session.Grid.FontSize = font.pointSize();
        session.Grid.FontStyle = FontStyleBits(font);
        ClustalW->SaveSessionOptions(session.Clustal);
        TRuntimeProgress progress(this);
        progress.SetCaption(VexaCaption(QStringLiteral("Alignment Explorer")));
        progress.AddRunStatusInfo(QStringLiteral("Status"),
                                  QStringLiteral("Saving Alignment Session"));
        progress.SetPercentProgress(0);
        // Nothing may edit or close the alignment while it is written.
        progress.SetModal(true);
        progress.Show();
        progress.ProcessMessages();
        progress.UpdateRunStatusInfo(QStringLiteral("Status"),
                                     QStringLiteral("Saving Sequence Data"));
        qint64 reported = progress.Now();
        const bool written =
            WriteAlignmentSessionFile(AFileName, session, [&](int ADone, int ACount) {
                // Events are handled only at these reports, so a click on Stop may take about half
                // a second to be seen. The flag itself is returned on every call.
                if (progress.Now() - reported >= SessionSaveReportMs) {
                    reported = progress.Now();
                    // The product is made in 64 bits, as ADone * 100 would overflow an int above
                    // 21474836. With a count of 0 the divisor becomes 1.
                    progress.SetPercentProgress(int(qint64(ADone) * 100 / std::max(1, ACount)));
                    progress.ProcessMessages();
                }
                return progress.GetStopped();
            });
        // False without an exception is taken as a stop by the user: no message is shown, and the
        // alignment keeps its modified flag.
        if (written)
            grid.IsModified = false;
        else
            stopped = true;
    });
    // Guarded also returns true after a stop, since nothing was thrown, so both flags are needed
    // to tell a finished save.
    return saved && !stopped;
}

// The whole file is read and parsed into a local session first; fonts and grids change only once
// the result is Read. A file that is refused therefore leaves the alignment on screen as it was.
bool TAlignEditMainForm::ReadSessionFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Cannot open file ") + AFileName + QStringLiteral(": ") +
                  file.errorString());
        return false;
    }
    TAlignmentSession session;
    TAlignmentSessionRead result = TAlignmentSessionRead::Declined;
    try {
        const QByteArray bytes = file.readAll();
        // Every answer other than Yes counts as a refusal.
        result = ReadAlignmentSession(bytes, session, [](const QString &AQuestion) {
            return UserQuestions().AskYesNo(AQuestion) == TQuestionAnswer::Yes;
        });
        // Done inside the try, so options that raise an EVexaError are reported like an unreadable
        // file, before the grid is touched.
        if (result == TAlignmentSessionRead::Read)
            ClustalW->LoadSessionOptions(session.Clustal);
    } catch (const EVexaError &E) {
        // The case is told by the message text alone, so the words here must match those of the
        // thrower exactly.
        if (E.message() == QLatin1String("Not yet implemented"))
            MessageSink().ShowInformation(VexaCaption(QStringLiteral("Alignment Explorer")),
                                          E.message());
        else
            ShowError(
                QStringLiteral(
                    "VEXA Encountered an error while attempting to read the supplied VAS file.\n") +
                E.message());
        return false;
    } catch (const std::bad_alloc &) {
        ShowError(QStringLiteral("Not enough memory to read the alignment session ") + AFileName);
        return false;
    }
    if (result == TAlignmentSessionRead::NotASession) {
        ShowError(QStringLiteral("The file ") + AFileName +
                  QStringLiteral(" is not an alignment session file."));
        return false;
    }
    // What remains here is a declined question; the user has made that choice, so no message
    // follows.
    if (result != TAlignmentSessionRead::Read)
        return false;
    TAlignGrid &grid = DnaGrid();
    const TAlignmentSessionGrid &g = session.Grid;
    // Starts from the font in use, so an empty name or a size outside 1 to 199 leaves that
    // property unchanged.
    QFont font = DnaGridView->font();
    if (!g.FontName.isEmpty())
        font.setFamily(g.FontName);
    if (g.FontSize > 0 && g.FontSize < 200)
        font.setPointSize(g.FontSize);
    font.setBold(g.FontStyle & 1);
    font.setItalic(g.FontStyle & 2);
    font.setUnderline(g.FontStyle & 4);
    font.setStrikeOut(g.FontStyle & 8);
    // Both pages get the same font and text colour, though the session was saved from the DNA
    // view's settings.
    for (TAlignGridView *view : {DnaGridView, ProteinGridView}) {
        view->setFont(font);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Text, ColourOf(g.FontColor));
        view->setPalette(palette);
    }
    grid.LoadSessionData(g);
    // The protein page follows the code table that the DNA grid holds after loading, so these
    // lines must come after LoadSessionData.
    ProteinGrid().CodeTableName = grid.CodeTableName;
    ProteinGrid().CodeTable = grid.CodeTable;
    grid.Columns().GetItem(1)->SetVisible(grid.HasGroupNames());
    DnaGridView->Refresh();
    return true;
}

// Returns true only when the session was written in full; a cancelled dialog, a failure and a stop
// all give false. The current file name and the caption change only on success.
bool TAlignEditMainForm::ActionSaveSessionExecute()
{
    // Beside the alignment's own file, as a document's Save As starts.
    QString proposed;
    if (!CurrentFile.isEmpty())
        proposed = CurrentFile;
    else if (!LastNativeFile.isEmpty())
        proposed = WithExtension(LastNativeFile, QStringLiteral(".vas"));
    TSaveFileRequest request{QString(), proposed, SessionFilter()};
    request.Extensions = SaveFormatExtensions(TSaveFormat::AlignmentSession);
    // Without a ChooseSaveFile handler the name stays empty, which ends the command just as a
    // cancelled dialog does.
    const QString chosen = ChooseSaveFile ? ChooseSaveFile(request) : QString();
    if (chosen.isEmpty())
        return false;
    // The session holds the DNA; the translation goes back first.
    if (PageControl1->currentIndex() == 1)
        PageControl1->setCurrentIndex(0);
    // The settled name, not the chosen one, is used from here on for the file, the caption and the
    // recent list.
    const QString name = SettleSaveFileName(request, chosen);
    const bool saved = SaveSession(name);
    if (saved) {
        CurrentFile = name;
        SetCaption(name);
    }
    AddRecentFile(name);
    return saved;
}

// ---- exports ----

void TAlignEditMainForm::ExportText(const QString &AFilter, const QString &AExtension, bool ANexus)
{
    // The page is told by comparing grid addresses. The protein page gets no proposed name, as
    // CurrentFile is offered for the DNA only.
    const bool onDna = &CurrentGrid() == &DnaGrid();
    const QString proposed =
        onDna && !CurrentFile.isEmpty() ? WithExtension(CurrentFile, AExtension) : QString();
    TSaveFileRequest request{QString(), proposed, AFilter};
    request.Extensions = SaveFormatExtensions(ANexus ? TSaveFormat::Nexus : TSaveFormat::Fasta);
    const QString chosen = ChooseSaveFile ? ChooseSaveFile(request) : QString();
    if (chosen.isEmpty())
        return;
    const QString name = SettleSaveFileName(request, chosen);
    // The window goes on showing its own file: an exported copy is not it.
    Guarded(
        [&] { ANexus ? CurrentGrid().ExportToNEXUS(name) : CurrentGrid().ExportToFASTA(name); });
}

void TAlignEditMainForm::ActionExportFASTAExecute()
{
    ExportText(QStringLiteral("FASTA Files (*.fas *.fst *.fta);;All Files (*)"),
               QStringLiteral(".fas"), false);
}

void TAlignEditMainForm::ActionExportPaupExecute()
{
    ExportText(QStringLiteral("Nexus Files (*.nex *.nexus);;All Files (*)"),
               QStringLiteral(".nexus"), true);
}

void TAlignEditMainForm::ActionExportVEXAExecute()
{
    TAlignGrid &grid = CurrentGrid();
    const bool onDna = &grid == &DnaGrid();
    TRestore<bool> force(DnaGrid().ForceAlignment, true);
    QString proposed;
    // The last native file comes first; failing that, the current file with its extension changed,
    // so genes.vas proposes genes.vex. The protein page starts without a name.
    if (onDna)
        proposed = !LastNativeFile.isEmpty() ? LastNativeFile
                   : !CurrentFile.isEmpty()  ? WithExtension(CurrentFile, QStringLiteral(".vex"))
                                             : QString();
    TSaveFileRequest request{QString(), proposed,
                             QStringLiteral("VEXA Files (*.vex);;All Files (*)")};
    request.Extensions = SaveFormatExtensions(TSaveFormat::NativeData);
    const QString chosen = ChooseSaveFile ? ChooseSaveFile(request) : QString();
    if (chosen.isEmpty())
        return;
    // The title and the coding question come after the file choice, so cancelling the dialog
    // leaves the grid's title and coding flag alone.
    QString title = grid.Title();
    if (AskText &&
        AskText(QStringLiteral("Title"), QStringLiteral("Input title of the data"), title))
        grid.SetTitle(title);
    if (grid.IsDNA())
        grid.SetIsProteinCoding(
            UserQuestions().AskYesNo(QStringLiteral("Protein-coding nucleotide sequence data?")) ==
            TQuestionAnswer::Yes);
    const QString name = SettleSaveFileName(request, chosen);
    if (!Guarded([&] { grid.ExportToNativeFormat(name); }))
        return;
    // Exporting the DNA page to genes.vex makes that the last native file and genes.vas the
    // current one, which the next session save proposes. An export of the protein page changes
    // neither name.
    if (onDna) {
        LastNativeFile = name;
        CurrentFile = WithExtension(name, QStringLiteral(".vas"));
        SetCaption(name);
    }
}

void TAlignEditMainForm::ActionAnalyzeExecute()
{
    TRestore<bool> handOff(AnalysisHandOff, true);
    // Stays disabled until the hand-off is over, so the command cannot be triggered again from
    // this action while the question is open.
    ActionAnalyze->setEnabled(false);
    TAlignGrid &grid = CurrentGrid();
    {
        // The main window reads an aligned matrix, so short rows are padded
        // on whichever page is handed over.
        TRestore<bool> force(grid.ForceAlignment, true);
        grid.SetTitle(QStringLiteral("Phylogenetic Analysis"));
        if (&grid == &DnaGrid() && grid.IsDNA())
            grid.SetIsProteinCoding(UserQuestions().AskYesNo(QStringLiteral(
                                        "Protein-coding nucleotide sequence data?")) ==
                                    TQuestionAnswer::Yes);
        // A folder of its own, so no other user or program can put a file
        // in its place; it goes with everything in it at the end.
        QTemporaryDir folder;
        if (!folder.isValid()) {
            ShowError(QStringLiteral("Unable to make a temporary folder for the analysis: ") +
                      folder.errorString());
        } else {
            const QString name = folder.filePath(QStringLiteral("PhyloAnalysis.vex"));
            // The main window is called only after a successful export. It must have finished with
            // the file when the handler returns, because the folder is deleted at the end of this
            // block.
            if (Guarded([&] { grid.ExportToNativeFormat(name); }) && HandOffToAnalysis)
                HandOffToAnalysis(name);
        }
    }
    ActionAnalyze->setEnabled(!grid.IsEmpty());
}
