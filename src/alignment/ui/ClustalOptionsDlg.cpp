/*
 * Builds a form with one editor per option field of the requested page, fills it from a list of
 * strings and reads it back as strings. Position is the only link between a value and its field:
 * the constructor creates the editors in the order of ClustalOptionFields, and Values walks them
 * in that same order. ShowClustalOptions runs the dialog modally and overwrites the caller's list
 * only after OK.
 */
#include "alignment/ui/ClustalOptionsDlg.h"

#include "datafiles/GeneticCodeChoice.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// MatchFixedString compares without regard to case. A non-empty value that is not in the list is
// appended and selected, so that opening the dialog and pressing OK does not swap it for the first
// item.
QComboBox *Choices(const QStringList &AItems, const QString &ACurrent)
{
    auto *box = new QComboBox;
    box->addItems(AItems);
    const int index = box->findText(ACurrent, Qt::MatchFixedString);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (!ACurrent.isEmpty()) {
        box->addItem(ACurrent);
        box->setCurrentIndex(box->count() - 1);
    }
    return box;
}

QStringList GeneticCodeNames()
{
    // When the names cannot be read the list is empty, and Choices then still offers the current
    // value as its only item.
    try {
        return TGeneticCodeChoice().Names();
    } catch (...) {
        return {};
    }
}

} // namespace

TClustalOptionsDlg::TClustalOptionsDlg(TClustalOptionsPage APage, const QStringList &AValues,
                                       QWidget *AParent)
    : QDialog(AParent), FPage(APage)
{
    setWindowTitle(QStringLiteral("ClustalW Options"));
    auto *form = new QFormLayout;
    const std::vector<TClustalOptionField> &fields = ClustalOptionFields(APage);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Past the end of a short list this is an empty string, which the two number editors turn
        // into 0.
        const QString value = AValues.value(qsizetype(i));
        QWidget *editor = nullptr;
        switch (fields[i].Kind) {
        case TClustalOptionKind::Number: {
            auto *spin = new QDoubleSpinBox;
            // With the C locale the decimal separator is a point, whatever the system's locale is.
            spin->setLocale(QLocale::c());
            spin->setDecimals(2);
            // Decimals and range are set before the value because setValue rounds and clamps to
            // them: 6.666 becomes 6.67 and 150 becomes 100.
            spin->setRange(0, 100);
            spin->setValue(QLocale::c().toDouble(value));
            editor = spin;
            break;
        }
        case TClustalOptionKind::Integer: {
            auto *spin = new QSpinBox;
            spin->setRange(0, 100);
            spin->setValue(value.toInt());
            editor = spin;
            break;
        }
        case TClustalOptionKind::Matrix:
            editor = Choices(ClustalMatrixNames(APage), value);
            break;
        case TClustalOptionKind::OnOff:
            editor = Choices({QStringLiteral("ON"), QStringLiteral("OFF")}, value);
            break;
        case TClustalOptionKind::Boolean: {
            auto *check = new QCheckBox;
            check->setChecked(value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            editor = check;
            break;
        }
        case TClustalOptionKind::GeneticCode:
            editor = Choices(GeneticCodeNames(), value);
            break;
        }
        Editors.push_back(editor);
        form->addRow(QString::fromLatin1(fields[i].Caption), editor);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

QStringList TClustalOptionsDlg::Values() const
{
    QStringList values;
    for (QWidget *editor : Editors) {
        // The editor's class decides the text. A double is written with two decimals and a point,
        // so 10 comes back as 10.00.
        if (auto *d = qobject_cast<QDoubleSpinBox *>(editor))
            values << QString::number(d->value(), 'f', 2);
        else if (auto *i = qobject_cast<QSpinBox *>(editor))
            values << QString::number(i->value());
        else if (auto *c = qobject_cast<QComboBox *>(editor))
            values << c->currentText();
        else if (auto *b = qobject_cast<QCheckBox *>(editor))
            values << (b->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return values;
}

bool ShowClustalOptions(TClustalOptionsPage APage, QStringList &AValues, QWidget *AParent)
{
    TClustalOptionsDlg dialog(APage, AValues, AParent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AValues = dialog.Values();
    return true;
}
