/*
 * Builds a settings dialog from a page description and turns the user's choices back into the
 * page's reply list. The constructor runs the preset script into FForm, then Build walks
 * PageFields and has MakeEditor create a widget for each field in use, filled from the form
 * element with the same Id. MakeEditor also records in FEditors a Store function that writes the
 * widget's present value into an element. Reply runs these Stores over a copy of the form and
 * hands the copy to FormReply, so asking for the reply leaves FForm as it was.
 */
#include "treewindows/ui/TreeOptionsDialog.h"

#include "foundation/DisplayStyles.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBox>
#include <QVBoxLayout>
#include <memory>

#include <cmath>

namespace {

// These texts are both what the marker combo box shows and what is written back to a row's Shape,
// so a changed spelling changes the reply. msNone must stay first, because a shape not found here
// falls back to index 0.
const QStringList MarkerShapeNames{QStringLiteral("msNone"),
                                   QStringLiteral("msOpenCircle"),
                                   QStringLiteral("msFilledCircle"),
                                   QStringLiteral("msOpenSquare"),
                                   QStringLiteral("msFilledSquare"),
                                   QStringLiteral("msOpenUpTriangle"),
                                   QStringLiteral("msFilledUpTriangle"),
                                   QStringLiteral("msOpenDownTriangle"),
                                   QStringLiteral("msFilledDownTriangle"),
                                   QStringLiteral("msOpenDiamond"),
                                   QStringLiteral("msFilledDiamond")};

QString CheckText(bool AOn)
{
    return AOn ? QStringLiteral("true") : QStringLiteral("false");
}

bool IsChecked(const TFormElement &E)
{
    // Text other than "true", in whatever case, counts as unchecked, the empty text included.
    return E.IsChecked.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A box starts as the page shows it: by its "checked" property (unchecked
// when the preset never set it), except that a disabled box keeps its
// "ischecked" attribute, which the page answers unchanged.
bool StartsChecked(const TFormElement &E)
{
    return E.Disabled ? IsChecked(E) : E.Checked.value_or(false);
}

// A line edit with a button that opens a chooser and writes its answer.
QWidget *WithChooser(QLineEdit *AEdit, const QString &AButton,
                     const std::function<void(QLineEdit *)> &AChoose, QWidget *AParent)
{
    auto *box = new QWidget(AParent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The edit may arrive without a parent; from here the box owns it, and the two are destroyed
    // together.
    AEdit->setParent(box);
    row->addWidget(AEdit, 1);
    auto *button = new QPushButton(AButton, box);
    // Push buttons in a QDialog are auto-default, so without this Enter in a field could open the
    // chooser instead of pressing OK.
    button->setAutoDefault(false);
    row->addWidget(button);
    // AChoose is captured by value because the caller's function object is gone by the time of the
    // click. The box as context ends the connection when it is destroyed.
    QObject::connect(button, &QPushButton::clicked, box, [AEdit, AChoose] { AChoose(AEdit); });
    return box;
}

} // namespace

TTreeOptionsDialog::TTreeOptionsDialog(TTreeOptionPage APage, const QString &APreset,
                                       QWidget *AParent)
    : QDialog(AParent), FPage(APage)
{
    // The script has to run before Build, which reads the elements' values, ranges and disabled
    // flags. On failure the exception leaves the constructor, so a half-built dialog never reaches
    // the caller.
    if (!FForm.Run(APreset))
        throw EVexaError(QStringLiteral("The option page could not read its settings: ") +
                         FForm.LastError);
    const TOptionPageInfo &info = OptionPageInfo(APage);
    setWindowTitle(info.Caption);
    setObjectName(QStringLiteral("TreeOptionsDialog"));
    Build();
    // The page's own size is only raised, never cut: a page of 300 by 500 opens at 380 by 500.
    resize(std::max(info.Width, 380), std::max(info.Height, 160));
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

TTreeOptionsDialog::~TTreeOptionsDialog() = default;

QWidget *TTreeOptionsDialog::Editor(const QString &AId) const
{
    // Finds the first editor with this Id. For fonts and colours the widget is the box around the
    // line edit and its button, not the edit itself.
    for (const TEditor &e : FEditors)
        if (e.Id == AId)
            return e.Widget;
    return nullptr;
}

// Makes the widget for one field and the Store that reads it back. Each case must set both: the
// lines after the switch dereference Widget, and Reply calls Store, which throws if empty. The
// Stores capture widgets and copied values, not E, because Reply passes them an element of its own
// copy. The raw widget pointers hold as long as the dialog owns the widgets.
QWidget *TTreeOptionsDialog::MakeEditor(const TPageField &F, TFormElement &E, QWidget *AParent)
{
    TEditor editor;
    editor.Id = F.Id;
    switch (F.Kind) {
    case TFieldKind::Check: {
        auto *w = new QCheckBox(F.Label, AParent);
        w->setChecked(StartsChecked(E));
        editor.Widget = w;
        editor.Store = [w](TFormElement &X) { X.IsChecked = CheckText(w->isChecked()); };
        break;
    }
    case TFieldKind::Integer: {
        auto *w = new QSpinBox(AParent);
        // A range set by the script wins over the field's own. The limits are held within 1e9
        // either way so that the casts to int cannot overflow: a maximum of 1e12 becomes
        // 1000000000.
        const double lo = E.HasRange ? E.Min : F.Min, hi = E.HasRange ? E.Max : F.Max;
        w->setRange(int(std::max(lo, -1e9)), int(std::min(hi, 1e9)));
        // A step below 1 would become 0 as an int and stop the arrows, so 0.5 gives a step of 1.
        if (E.HasRange)
            w->setSingleStep(std::max(1, int(E.Step)));
        bool ok = false;
        const int v = E.Value.trimmed().toInt(&ok);
        if (ok)
            w->setValue(v);
        editor.Widget = w;
        // An element the page leaves empty answers empty while untouched.
        const QString untouched = ok ? QString() : E.Value;
        // Read after setRange and setValue, so it is the value really shown. With a range of 1 to
        // 10 and an empty element the box shows 1; while it still shows 1 the reply stays empty,
        // and at 4 it is "4".
        const int start = w->value();
        editor.Store = [w, untouched, start, ok](TFormElement &X) {
            X.Value = (!ok && w->value() == start) ? untouched : QString::number(w->value());
        };
        break;
    }
    case TFieldKind::Real: {
        auto *w = new QDoubleSpinBox(AParent);
        // The decimals come first, because the box rounds its range and value to them; at the
        // default of two, 0.001 would be shown as 0.00.
        w->setDecimals(6);
        const double lo = E.HasRange ? E.Min : F.Min, hi = E.HasRange ? E.Max : F.Max;
        w->setRange(std::max(lo, -1e12), std::min(hi, 1e12));
        if (E.HasRange && E.Step > 0)
            w->setSingleStep(E.Step);
        bool ok = false;
        const double v = QLocale::c().toDouble(E.Value.trimmed(), &ok);
        if (ok)
            w->setValue(v);
        editor.Widget = w;
        const QString original = E.Value;
        // The start is taken from the box, after any rounding or clamping, so the test in Store
        // compares like with like and an untouched field counts as unchanged.
        const double start = w->value();
        editor.Store = [w, original, start](TFormElement &X) {
            // Unchanged values answer in the page's own text (a scale of "0.05" stays "0.05").
            X.Value = w->value() == start ? original : QLocale::c().toString(w->value(), 'g', 12);
        };
        break;
    }
    case TFieldKind::Choice: {
        auto *w = new QComboBox(AParent);
        w->addItems(F.Choices);
        // Text that is no number gives 0 and a number past the end gives the last choice: with
        // three choices "7" selects index 2. The field needs at least one choice, since clamp
        // requires its lower bound not to exceed the upper.
        w->setCurrentIndex(std::clamp(E.Value.toInt(), 0, int(F.Choices.size()) - 1));
        editor.Widget = w;
        editor.Store = [w](TFormElement &X) { X.Value = QString::number(w->currentIndex()); };
        break;
    }
    case TFieldKind::Names: {
        auto *w = new QComboBox(AParent);
        w->addItems(F.Choices);
        // The element holds the name itself, not its index. A name missing from the list leaves
        // the combo box on its first entry, which is then what Store answers.
        const int at = int(F.Choices.indexOf(E.Value));
        if (at >= 0)
            w->setCurrentIndex(at);
        editor.Widget = w;
        editor.Store = [w](TFormElement &X) { X.Value = w->currentText(); };
        break;
    }
    case TFieldKind::Picture: {
        auto *w = new QPushButton(QStringLiteral("Load Picture..."), AParent);
        w->setAutoDefault(false);
        // Shared by the click handler, which fills it, and by Store, which reads it later; both
        // outlive this call. It starts empty, so without a picked picture the element's Data is
        // set to empty text.
        auto data = std::make_shared<QString>();
        connect(w, &QPushButton::clicked, this, [this, w, data] {
            const QString file = QFileDialog::getOpenFileName(
                this, QStringLiteral("Picture for the subtree"), QString(),
                QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.gif)"));
            // A cancelled dialog or an unreadable file returns before anything is assigned, so a
            // picture loaded earlier stays. Base64 is plain ASCII, which fromLatin1 converts
            // without loss.
            QFile f(file);
            if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
                return;
            *data = QString::fromLatin1(f.readAll().toBase64());
            w->setText(QFileInfo(file).fileName());
        });
        editor.Widget = w;
        editor.Store = [data](TFormElement &X) { X.Data = *data; };
        break;
    }
    case TFieldKind::Font: {
        auto *edit = new QLineEdit(E.Value);
        edit->setObjectName(F.Id);
        editor.Widget = WithChooser(
            edit, QStringLiteral("Font..."),
            [this](QLineEdit *AEdit) {
                QFont font;
                // The text can be typed by hand, so it may not parse; the chooser then still
                // opens, with whatever font holds at that point.
                try {
                    CssToFont(font, AEdit->text());
                } catch (const EVexaError &) {
                }
                bool ok = false;
                const QFont chosen = QFontDialog::getFont(&ok, font, this);
                if (ok)
                    AEdit->setText(FontToCss(chosen));
            },
            AParent);
        editor.Store = [edit](TFormElement &X) { X.Value = edit->text(); };
        break;
    }
    case TFieldKind::Color: {
        auto *edit = new QLineEdit(E.Value);
        edit->setObjectName(F.Id);
        editor.Widget = WithChooser(
            edit, QStringLiteral("Colour..."),
            [this](QLineEdit *AEdit) {
                QString text = AEdit->text();
                int length = 0;
                const QColor chosen =
                    QColorDialog::getColor(HtmlHexToColor(text, length, Qt::black), this);
                // getColor answers an invalid colour on Cancel, and the text then stays as it was.
                if (chosen.isValid())
                    AEdit->setText(ColorToHtmlHex(chosen));
            },
            AParent);
        editor.Store = [edit](TFormElement &X) { X.Value = edit->text(); };
        break;
    }
    case TFieldKind::Markers: {
        auto *w = new QTableWidget(int(E.Rows.size()), 3, AParent);
        w->setHorizontalHeaderLabels(
            {QStringLiteral("Taxon"), QStringLiteral("Marker"), QStringLiteral("Colour")});
        w->verticalHeader()->setVisible(false);
        w->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        w->setMinimumHeight(160);
        for (int r = 0; r < int(E.Rows.size()); ++r) {
            auto *name = new QTableWidgetItem(E.Rows[size_t(r)].Taxon);
            // The taxon only labels its row; Store writes back the shape and the colour, not the
            // name.
            name->setFlags(name->flags() & ~Qt::ItemIsEditable);
            w->setItem(r, 0, name);
            auto *shape = new QComboBox(w);
            shape->addItems(MarkerShapeNames);
            // indexOf gives -1 for an unknown or empty shape, and max turns that into 0, msNone.
            shape->setCurrentIndex(
                std::max(0, int(MarkerShapeNames.indexOf(E.Rows[size_t(r)].Shape))));
            w->setCellWidget(r, 1, shape);
            w->setItem(r, 2, new QTableWidgetItem(E.Rows[size_t(r)].Color));
        }
        editor.Widget = w;
        editor.Store = [w](TFormElement &X) {
            // Rows are matched by position, so the table must keep the order of the element's
            // rows. The cast relies on column 1 holding the combo box that was set for each row
            // above.
            for (int r = 0; r < int(X.Rows.size()) && r < w->rowCount(); ++r) {
                X.Rows[size_t(r)].Shape =
                    static_cast<QComboBox *>(w->cellWidget(r, 1))->currentText();
                X.Rows[size_t(r)].Color = w->item(r, 2)->text().trimmed();
            }
        };
        break;
    }
    // Kinds without a case of their own are edited as plain text and answered exactly as typed.
    default: {
        auto *w = new QLineEdit(E.Value, AParent);
        editor.Widget = w;
        editor.Store = [w](TFormElement &X) { X.Value = w->text(); };
        break;
    }
    }
    // Disabling the outer widget also disables its children, so a font or colour field loses its
    // edit and its button together. The Store still runs for a disabled field.
    editor.Widget->setObjectName(F.Id);
    editor.Widget->setEnabled(!E.Disabled);
    FEditors.push_back(editor);
    return editor.Widget;
}

void TTreeOptionsDialog::Build()
{
    auto *layout = new QVBoxLayout(this);
    auto *sections = new QToolBox(this);
    sections->setObjectName(QStringLiteral("accordion"));
    QHash<QString, QFormLayout *> forms;
    QStringList order;
    for (const TPageField &f : PageFields(FPage)) {
        // Such a field gets no editor and so no Store; its element reaches FormReply with what the
        // script left in it.
        if (f.Kind == TFieldKind::Unused)
            continue;
        const QString section = f.Section.isEmpty() ? OptionPageInfo(FPage).Caption : f.Section;
        // A section's page is made when its first field turns up, so the sections stand in the
        // order of first mention, and later fields of that section join the same form even if
        // others come between.
        if (!forms.contains(section)) {
            auto *page = new QWidget(sections);
            forms.insert(section, new QFormLayout(page));
            sections->addItem(page, section);
            order << section;
        }
        QWidget *w = MakeEditor(f, FForm.Element(f.Id), sections);
        // A check box carries its own label, and the marker table needs the full width, so both
        // span the two columns.
        if (f.Kind == TFieldKind::Check || f.Kind == TFieldKind::Markers)
            forms[section]->addRow(w);
        else
            forms[section]->addRow(f.Label, w);
    }
    // The script may name no section or one this page lacks; the tool box then stays on its first
    // section.
    if (FForm.AccordionSection >= 0 && FForm.AccordionSection < sections->count())
        sections->setCurrentIndex(FForm.AccordionSection);
    layout->addWidget(sections, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QStringList TTreeOptionsDialog::Reply() const
{
    // The Stores write into a copy because this method is const and can be asked at any time, also
    // while the dialog is still open.
    TOptionPageForm form = FForm;
    for (const TEditor &e : FEditors)
        e.Store(form.Element(e.Id));
    return FormReply(FPage, form);
}
