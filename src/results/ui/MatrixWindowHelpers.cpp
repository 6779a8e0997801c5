#include "results/ui/MatrixWindowHelpers.h"

#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/ui/SaveFileDialog.h"
#include "results/DisplayMatrixExport.h"

#include <QPainter>
#include <QPixmap>

QIcon ToolbarTextIcon(const QString &AText, const QColor &AColor)
{
    QPixmap pixmap(28, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(AText.size() > 2 ? 10 : 12);
    painter.setFont(font);
    painter.setPen(AColor);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, AText);
    return QIcon(pixmap);
}

namespace {

// What the user chose at the last distance export of this run.
struct TDistExportChoice
{
    QString FormatEntry; // empty: none yet
    int Precision = -1;  // decimal places; -1: none yet
    QString WorkbookFile;
};

// One for the run, as the user sees one export dialog. Main thread only.
TDistExportChoice &DistExportChoice()
{
    static TDistExportChoice choice;
    return choice;
}

} // namespace

void ForgetDistExportChoice()
{
    DistExportChoice() = TDistExportChoice();
}

void RememberDistExportReply(const QStringList &AReply)
{
    // A failure reply is one text.
    if (AReply.size() < DistMatrixExportPage::ReplyArgumentCount)
        return;
    bool number = false;
    const int precision = AReply[6].toInt(&number);
    DistExportChoice().FormatEntry = AReply[0];
    if (number)
        DistExportChoice().Precision = precision;
}

QString DistExportFormatEntry(const QString &APicked)
{
    return APicked.isEmpty() ? DistExportChoice().FormatEntry : APicked;
}

int DistExportPrecision(int AShown)
{
    return DistExportChoice().Precision >= 0 ? DistExportChoice().Precision : AShown;
}

QString ChooseWorkbookExportFile(QWidget *AParent, std::uint8_t AFileKind)
{
    const QString ext = OutputFileKindExtension(AFileKind);
    QString name;
    if (HasAssociatedProgram(ext)) {
        ResultFileNameForOutputType(name, TOutputFileKind(AFileKind));
        return name;
    }
    const QString last = DistExportChoice().WorkbookFile;
    TSaveFileRequest request{QStringLiteral("Export Distance Data"),
                             last.isEmpty() ? QString() : ReplacedFileExtension(last, ext),
                             QStringLiteral("Workbook (*%1)").arg(ext)};
    // The writer gives the file the extension of its kind; that is the file asked about.
    request.Extensions = {ext};
    name = AskSaveFileName(AParent, request);
    if (!name.isEmpty())
        DistExportChoice().WorkbookFile = name;
    return name;
}
