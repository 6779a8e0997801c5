#include "results/ui/MatrixWindowHelpers.h"

#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/ui/SaveFileDialog.h"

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

QString ChooseWorkbookExportFile(QWidget *AParent, std::uint8_t AFileKind)
{
    const QString ext = OutputFileKindExtension(AFileKind);
    QString name;
    if (HasAssociatedProgram(ext)) {
        ResultFileNameForOutputType(name, TOutputFileKind(AFileKind));
        return name;
    }
    TSaveFileRequest request{QStringLiteral("Export Distance Data"), QString(),
                             QStringLiteral("Workbook (*%1)").arg(ext)};
    // The writer gives the file the extension of its kind; that is the file asked about.
    request.Extensions = {ext};
    return AskSaveFileName(AParent, request);
}
