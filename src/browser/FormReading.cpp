/*
 * Reads option forms and page texts out of browser pages and turns them into reply messages. A
 * fixed table names, for each request, the page elements to read and the argument position each
 * value takes. FindFormRequest picks the table entry, FormReaderScript turns it into a script call
 * for the page, and FormReply converts the script's result back into a message, checking it
 * against the same entry. An error travels in argument 0 behind a marker text, which IsRenderError
 * looks for. IsFormReaderAddress tells which page addresses qualify for the reading.
 */
#include "browser/FormReading.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

namespace {

using R = TFieldReading;

// Reads the element's DOM value property as text; an element that has no such property gives an
// empty text, while a missing element is an error.
TFormField V(int APosition, const char *AId)
{
    return {APosition, AId, R::Value};
}

// Reads an attribute of the element through getAttribute, not a DOM property. An attribute that is
// not there gives an empty text, so the receiver cannot tell it from an empty one.
TFormField A(int APosition, const char *AId, const char *AAttribute)
{
    return {APosition, AId, R::Attribute, AAttribute};
}

// Takes the page's own "ischecked" attribute, not the DOM's checked state, so the page has to keep
// that attribute up to date. The reply carries its text as it stands, not a bool.
TFormField Checked(int APosition, const char *AId)
{
    return A(APosition, AId, "ischecked");
}

// A request for the visible text of the whole page, as the only argument. The body reading looks
// up no element, hence the null id.
TFormRequest PageText(const char *AName, const char *AReplyName)
{
    return {AName, AReplyName, {{0, nullptr, R::BodyText}}};
}

// The number in each field is its argument's index in the reply; the order in the list is only the
// order of reading. The first field that fails ends the reading, so list order decides which error
// is reported and which values are still collected. Positions must be unique within a request: a
// second field at the same position would overwrite the first one's value. Ids must match the page
// exactly.
std::vector<TFormRequest> MakeRequests()
{
    std::vector<TFormRequest> r;
    // A page without this element answers "false" instead of an error; the other readings that
    // look up an element fail when it is missing.
    r.push_back({"visitdomproc-check-form-validated",
                 "visitdomproc-check-form-validated-complete",
                 {{0, "is_validated", R::ValidatedFlag, "value"}}});
    r.push_back(
        PageText("visitdomproc-fetchseqsfromhtml", "visitdomproc-fetchseqsfromhtml-export"));
    r.push_back(
        PageText("visitdomproc-copyalltoclipboard", "visitdomproc-copyalltoclipboard-complete"));
    r.push_back(
        PageText("visitdomproc-savecaptiontotext", "visitdomproc-savecaptiontotext-complete"));
    r.push_back(PageText("visitdomproc-printcaption", "visitdomproc-printcaption-complete"));
    r.push_back(
        PageText("visitdomproc-domvisitorcallback", "visitdomproc-domvisitorcallback-complete"));
    // The precision is the one field parsed in the page: "4" arrives as the number 4, while an
    // empty text or "2.5" ends the reading with an error.
    r.push_back({"visitdomproc-fetchdistmatrixexportoptions",
                 "visitdomproc-fetchdistmatrixexportoptions-complete",
                 {V(0, "dist_export_file_format"),
                  V(1, "dist_export_type"),
                  V(2, "dist_matrix_layout1"),
                  V(3, "dist_matrix_layout2"),
                  Checked(4, "distances"),
                  Checked(5, "std_errors"),
                  {6, "dist_matrix_precision", R::Integer}}});
    // The title and the description are read last but become arguments 0 and 1. The first field
    // read is argument 2, so the reply starts with two empty places that are filled at the end.
    r.push_back({"visitdomproc-seqdataexportoptions",
                 "visitdomproc-seqdataexportoptions-complete",
                 {V(2, "seqdata_export_format"), V(3, "sites_per_line"),
                  Checked(4, "is_interleaved"), V(5, "seqdata_export_site_numbers"),
                  Checked(6, "first_position"), Checked(7, "second_position"),
                  Checked(8, "third_position"), Checked(9, "noncoding_positions"),
                  V(10, "seqdata_export_gap_treatment"), V(11, "seqdata_export_included_sites"),
                  V(0, "seqdata_export_title"), V(1, "seqdata_export_description")}});
    // The closing true selects the other wording for a missing element: without
    // select_dna_weight_matrix the error reads "missing select_dna_weight_matrixvalue" instead of
    // naming an element the page lacks.
    r.push_back(
        {"visitdomproc-clustaldnaoptions",
         "visitdomproc-clustaldnaoptions-complete",
         {V(0, "clustalw_dna_pairwise_gap_opening_penalty"),
          V(1, "clustalw_dna_pairwise_gap_extension_penalty"),
          V(2, "clustalw_dna_multiple_gap_opening_penalty"),
          V(3, "clustalw_dna_multiple_gap_extension_penalty"), V(4, "select_dna_weight_matrix"),
          V(5, "clustalw_dna_transition_weight"), V(6, "clustalw_dna_use_negative_matrix"),
          V(7, "clustalw_dna_divergent_cutoff"), Checked(8, "clustalw_dna_predefined_gap"),
          Checked(9, "clustalw_dna_upload_guide_tree_file")},
         true});
    // Arguments 5 and 6 are read after 11. The ids, "pentalties" included, are looked up as
    // written here, so changing one needs the same change in the page.
    r.push_back(
        {"visitdomproc-clustalproteinoptions",
         "visitdomproc-clustalproteinoptions-complete",
         {V(0, "clustalw_protein_pairwise_gap_opening_penalty"),
          V(1, "clustalw_protein_pairwise_gap_extension_penalty"),
          V(2, "clustalw_protein_multiple_gap_opening_penalty"),
          V(3, "clustalw_protein_multiple_gap_extension_penalty"),
          V(4, "clustalw_protein_protein_weight_matrix"), V(7, "clustalw_protein_gap_separation"),
          V(8, "clustalw_protein_use_negative_matrix"), V(9, "clustalw_protein_divergent_cutoff"),
          Checked(10, "clustalw_protein_predefined_gap"),
          Checked(11, "clustalw_protein_upload_guide_tree_file"),
          V(5, "clustalw_protein_residue_specific_pentalties"),
          V(6, "clustalw_protein_hydrophilic_penalties"),
          V(12, "clustalw_protein_end_gap_separation")}});
    // The genetic code comes from the element's "result" attribute, unlike the other choices of
    // this form, which come from the value property.
    r.push_back(
        {"visitdomproc-clustalcodingoptions",
         "visitdomproc-clustalcodingoptions-complete",
         {V(0, "clustalw_codons_pairwise_gap_opening_penalty"),
          V(1, "clustalw_codons_pairwise_gap_extension_penalty"),
          V(2, "clustalw_codons_multiple_gap_opening_penalty"),
          V(3, "clustalw_codons_multiple_gap_extension_penalty"),
          V(4, "clustalw_codons_protein_weight_matrix"),
          V(5, "clustalw_codons_residue_specific_pentalties"),
          V(6, "clustalw_codons_hydrophilic_penalties"), V(7, "clustalw_codons_gap_separation"),
          V(8, "clustalw_codons_end_gap_separation"), A(9, "select_genetic_code", "result"),
          V(10, "clustalw_codons_use_negative_matrix"), V(11, "clustalw_codons_divergent_cutoff"),
          Checked(12, "clustalw_codons_predefined_gap"),
          Checked(13, "clustalw_codons_upload_guide_tree_file")}});
    // No field has position 25, so that argument stays an invalid QVariant and Text(25) is empty.
    // The places after it keep their numbers: the image path is argument 26 and the last colour
    // argument 29, which makes a complete reply 30 arguments long.
    r.push_back({"visitdomproc-subtreedrawingoptions",
                 "visitdomproc-subtreedrawingoptions-complete",
                 {A(0, "subtree_options_display_font", "value"),
                  A(1, "subtree_options_caption_font", "value"),
                  V(2, "subtree_options_name_caption"),
                  V(3, "subtree_options_node_shape"),
                  A(4, "subtree_color", "value"),
                  Checked(5, "subtree_options_apply_to_taxon_markers"),
                  V(6, "subtree_options_branch_lines"),
                  A(7, "subtree_color2", "value"),
                  V(8, "subtree_options_branch_width"),
                  V(9, "subtree_options_branch_style"),
                  Checked(10, "subtree_options_display_caption"),
                  Checked(11, "subtree_options_align_vertically"),
                  Checked(12, "subtree_options_display_bracket"),
                  V(13, "subtree_options_bracket_style"),
                  A(14, "subtree_color3", "value"),
                  V(15, "subtree_options_display_line_width"),
                  Checked(16, "subtree_options_display_taxon_name"),
                  Checked(17, "subtree_options_display_node"),
                  Checked(18, "subtree_options_display_taxon_marker"),
                  Checked(19, "subtree_options_compress"),
                  V(20, "subtree_drawing_options_vertical_unit"),
                  V(21, "subtree_options_fill_pattern"),
                  Checked(22, "subtree_options_display_image"),
                  V(23, "subtree_options_image_options"),
                  Checked(24, "subtree_options_overwrite"),
                  A(26, "subtree_options_image_path", "value"),
                  Checked(27, "subtree_options_clear_image_button"),
                  Checked(28, "subtree_options_export_image_button"),
                  A(29, "subtree_color4", "value")}});
    // The settings of the three tree shapes travel together: 0 to 2 for the rect ids, 3 to 6 for
    // circle, 7 to 9 for rad. Each one is read whatever shape is in use, so the page must hold the
    // elements of all three.
    r.push_back(
        {"visitdomproc-treeoptions",
         "visitdomproc-treeoptions-complete",
         {V(0, "tree_options_rect_taxon_separation"), V(1, "tree_options_rect_branch_length"),
          V(2, "tree_options_rect_width"), Checked(3, "tree_options_tree_taxon_name_circle"),
          V(4, "tree_options_circle_start_angle"), V(5, "tree_options_circle_radius"),
          V(6, "tree_options_circle_center_hole"), Checked(7, "tree_options_tree_taxon_name_rad"),
          V(8, "tree_options_rad_branch_length"), V(9, "tree_options_rad_start_angle")}});
    // A switch and the value it governs are separate arguments, such as 5 and 6 for hiding lower
    // values. The value is sent even when its switch is off, so the receiver has to look at both.
    r.push_back({"visitdomproc-treebranchoptions",
                 "visitdomproc-treebranchoptions-complete",
                 {V(0, "tree_options_branch_lines"),
                  Checked(1, "tree_options_branch_display_stats"),
                  V(2, "tree_options_branch_stat_placement"),
                  V(3, "tree_options_branch_horizontal"),
                  V(4, "tree_options_branch_vertical"),
                  Checked(5, "tree_options_branch_hide_lower"),
                  V(6, "tree_options_branch_hide_values"),
                  Checked(7, "tree_options_branch_display_branch"),
                  V(8, "tree_options_branch_branch_placement"),
                  V(9, "tree_options_branch_precision"),
                  Checked(10, "tree_options_branch_hide_shorter"),
                  V(11, "tree_options_hide_shorter"),
                  Checked(12, "tree_options_branch_display_divergence"),
                  V(13, "tree_options_branch_time_placement"),
                  V(14, "tree_options_branch_divergence_precision"),
                  V(15, "tree_options_branch_distance_horizontal"),
                  V(16, "tree_options_branch_distance_vertical"),
                  A(17, "tree_options_branch_statistics_font", "value"),
                  A(18, "tree_options_branch_length_font", "value"),
                  A(19, "tree_options_branch_divergence_font", "value")}});
    // Lengths and tick intervals go as text, since only fields of the Integer kind are parsed in
    // the page; turning them into numbers is left to the receiver.
    r.push_back(
        {"visitdomproc-treescaleoptions",
         "visitdomproc-treescaleoptions-complete",
         {V(0, "tree_options_scale_lines"), Checked(1, "tree_options_scale_distance_scale"),
          V(2, "tree_options_scale_name_caption_distance_scale"),
          V(3, "tree_options_distance_scale_length"), V(4, "tree_options_distance_tick_interval"),
          Checked(5, "tree_options_scale_time_scale"),
          V(6, "tree_options_scale_name_caption_time_scale"), V(7, "tree_options_scale_major_tick"),
          V(8, "tree_options_scale_minor_tick"), Checked(9, "tree_options_scale_node_height_err"),
          A(10, "tree_options_scale_font", "value")}});
    // Position 2 is unused and stays invalid. The marker list becomes one text with a line per
    // child node, each ended by CR LF: "name=a,shape=b,color=c" for the first and "name=d,
    // shape=e, color=f", with spaces, for the later ones. Child nodes that are not elements, such
    // as white space between tags, count too and give a line with empty parts. A list without
    // child nodes is an error.
    r.push_back({"visitdomproc-treelabeloptions",
                 "visitdomproc-treelabeloptions-complete",
                 {Checked(0, "tree_options_labels_display_taxon_names"),
                  Checked(1, "tree_options_labels_display_taxon_markers"),
                  A(3, "tree_options_branch_labels_font", "value"),
                  {4, "taxon_markers_list", R::MarkerList},
                  A(5, "tree_options_branch_labels_color", "value")}});
    r.push_back({"visitdomproc-treecutoffoptions",
                 "visitdomproc-treecutoffoptions-complete",
                 {V(0, "tree_options_cutoff_condensed"), V(1, "tree_options_cutoff_consensus")}});
    // The kind of data is told by three separate "isselected" attributes, arguments 9 to 11;
    // nothing here checks that just one of them is set.
    r.push_back(
        {"visitdomproc-input-data-options",
         "visitdomproc-input-data-options-complete",
         {V(0, "dna_missing_data"), V(1, "dna_alignment_gap"), V(2, "dna_identical_symbol"),
          V(3, "protein_missing_data"), V(4, "protein_alignment_gap"),
          V(5, "protein_identical_symbol"), V(6, "pairwise_missing_data"),
          Checked(7, "lower_left_matrix"), Checked(8, "upper_right_matrix"),
          A(9, "nucleotide_sequence_li", "isselected"), A(10, "protein_sequence_li", "isselected"),
          A(11, "pairwise_distance_li", "isselected")}});
    // The list order differs from the positions: the node labels are read last but become argument
    // 2, and the divergence times, argument 6, are read before the relative times, argument 5.
    r.push_back({"visitdomproc-newick-export-options",
                 "visitdomproc-newick-export-options-complete",
                 {Checked(0, "newick_branch_lengths"), Checked(1, "newick_bootstrap_values"),
                  Checked(3, "newick_gene_duplications"), Checked(4, "newick_speciations"),
                  Checked(6, "newick_divergence_times"), Checked(5, "newick_relative_times"),
                  Checked(2, "newick_node_labels")}});
    r.push_back({"visitdomproc-align-edit-welcome-options",
                 "visitdomproc-align-edit-welcome-options-complete",
                 {Checked(0, "create_new_alignment"), Checked(1, "open_saved_alignment"),
                  Checked(2, "retrieve_sequence_from_file")}});
    r.push_back({"visitdomproc-seqname-options",
                 "visitdomproc-seqname-options-complete",
                 {V(0, "seqname_first"), V(1, "seqname_second"), V(2, "seqname_third"),
                  V(3, "seqname_fourth"), Checked(4, "seqname_use_initial"),
                  V(5, "seqname_full_info"), V(6, "seqname_seq_label")}});
    return r;
}

// The word by which the reader script knows a kind of field; it must equal the one compared in
// ReaderBody. The script adds no value and reports no error for a word it does not know. The
// switch has no default, so a compiler can warn when a new kind is left out; the last return
// serves values outside the enumeration.
const char *ReadingName(TFieldReading AReading)
{
    switch (AReading) {
    case R::Value:
        return "value";
    case R::Attribute:
        return "attribute";
    case R::BodyText:
        return "body";
    case R::MarkerList:
        return "markers";
    case R::Integer:
        return "integer";
    case R::ValidatedFlag:
        return "validated";
    }
    return "value";
}

// Reads the page through the DOM only. It runs in a script world of its own,
// so page scripts that replace DOM functions or globals change nothing here.
const char ReaderBody[] = R"JS(
(function (fields, missingValueMessage) {
  var args = [];
  var error = null;
  function valueOf(el) {
    if ('value' in el && el.value !== undefined && el.value !== null)
      return String(el.value);
    return '';
  }
  function attr(el, name) {
    var v = el.getAttribute(name);
    return v === null ? '' : v;
  }
  try {
    if (!document || !document.documentElement)
      throw new Error('the page has no document');
    for (var i = 0; i < fields.length; ++i) {
      var f = fields[i];
      if (f.reading === 'body') {
        if (!document.body)
          throw new Error('the page has no body');
        args.push([f.position, 's', document.body.innerText]);
        continue;
      }
      var el = document.getElementById(f.id);
      if (f.reading === 'validated') {
        args.push([f.position, 's', el ? attr(el, 'value') : 'false']);
        continue;
      }
      if (!el)
        throw new Error(missingValueMessage ? 'missing ' + f.id + 'value'
                                            : 'the page has no element "' + f.id + '"');
      if (f.reading === 'value') {
        args.push([f.position, 's', valueOf(el)]);
      } else if (f.reading === 'attribute') {
        args.push([f.position, 's', attr(el, f.attribute)]);
      } else if (f.reading === 'integer') {
        var text = valueOf(el).trim();
        var n = /^[+-]?[0-9]+$/.test(text) ? Number(text) : NaN;
        if (!Number.isSafeInteger(n) || n < -2147483648 || n > 2147483647)
          throw new Error('"' + text + '" is not a valid integer value');
        args.push([f.position, 'i', n]);
      } else if (f.reading === 'markers') {
        var nodes = el.childNodes;
        if (nodes.length === 0)
          throw new Error('the taxon marker list is empty');
        var joined = '';
        for (var j = 0; j < nodes.length; ++j) {
          var c = nodes[j];
          var isEl = c.nodeType === 1;
          var name = isEl ? attr(c, 'value') : '';
          var shape = isEl ? attr(c, 'marker_shape') : '';
          var color = isEl ? attr(c, 'color') : '';
          joined += (j === 0 ? 'name=' + name + ',shape=' + shape + ',color=' + color
                             : 'name=' + name + ', shape=' + shape + ', color=' + color) + '\r\n';
        }
        args.push([f.position, 's', joined]);
      }
    }
  } catch (e) {
    error = (e && e.message !== undefined) ? String(e.message) : String(e);
  }
  return {args: args, error: error};
})
)JS";

} // namespace

// An index out of range and a position that no field has filled both give an empty text, so
// callers may ask for arguments of a shorter reply.
QString TProcessMessage::Text(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Arguments.size() || !Arguments[AIndex].isValid())
        return QString();
    return Arguments[AIndex].toString();
}

// Unfilled positions are kept as empty texts, so that entry i of the list is still argument i.
QStringList TProcessMessage::Texts() const
{
    QStringList texts;
    for (int i = 0; i < Arguments.size(); ++i)
        texts << Text(i);
    return texts;
}

// Looks only at argument 0, where SetRenderError puts the marker.
bool TProcessMessage::IsRenderError() const
{
    return Text(0).contains(QLatin1String(RenderProcessErrorMarker));
}

// Built at the first call and never changed afterwards, so pointers to its entries stay valid
// until the program ends.
const std::vector<TFormRequest> &FormRequests()
{
    static const std::vector<TFormRequest> requests = MakeRequests();
    return requests;
}

// The name must match exactly, including case; an unknown name gives null, which the caller has to
// check for.
const TFormRequest *FindFormRequest(const QString &AName)
{
    for (const TFormRequest &request : FormRequests())
        if (AName == QLatin1String(request.Name))
            return &request;
    return nullptr;
}

// Makes a script whose value is the object with "args" and "error" that FormReply expects. The
// field table is passed in as JSON: a page-text request ends in
// ([{"id":null,"position":0,"reading":"body"}], false); after the function's text.
QString FormReaderScript(const TFormRequest &ARequest)
{
    QJsonArray fields;
    for (const TFormField &field : ARequest.Fields) {
        QJsonObject f;
        f.insert(QStringLiteral("position"), field.Position);
        f.insert(QStringLiteral("id"),
                 field.Id ? QJsonValue(QLatin1String(field.Id)) : QJsonValue());
        f.insert(QStringLiteral("reading"), QLatin1String(ReadingName(field.Reading)));
        if (field.Attribute)
            f.insert(QStringLiteral("attribute"), QLatin1String(field.Attribute));
        fields.append(f);
    }
    // The function's text is itself in parentheses, so the list appended here calls it at once.
    // Compact JSON is also a valid script literal and quotes the ids, so no further escaping is
    // needed.
    return QString::fromUtf8(ReaderBody).trimmed() + QLatin1Char('(') +
           QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)) +
           QStringLiteral(", ") +
           (ARequest.MissingValueMessage ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(");");
}

// Replaces whatever argument 0 held and leaves the other arguments as they are. A failed reply can
// therefore still carry values read before the error, and receivers should ask IsRenderError
// before using them.
void SetRenderError(TProcessMessage &AReply, const QString &AText)
{
    if (AReply.Arguments.isEmpty())
        AReply.Arguments.append(QVariant());
    AReply.Arguments[0] = QLatin1String(RenderProcessErrorMarker) + QStringLiteral(": ") + AText;
}

// Turns the script's result into the reply for ARequest. The reply has its name in every case, so
// the receiver gets an answer for failures too. The arguments reach only as far as the highest
// position read, which after an error can be less than the table's.
TProcessMessage FormReply(const TFormRequest &ARequest, const QVariant &AResult)
{
    TProcessMessage reply;
    reply.Name = QLatin1String(ARequest.ReplyName);
    const QVariantMap result = AResult.toMap();
    // A script that did not run to its end, or gave something other than its object, has no
    // "args"; an empty "args" list passes and is handled below.
    if (AResult.typeId() != QMetaType::QVariantMap || !result.contains(QStringLiteral("args"))) {
        SetRenderError(reply, QStringLiteral("the page could not be read"));
        return reply;
    }
    // Positions come from our own table, never from the page: a value is kept
    // only where the table has a field of its kind.
    auto fieldAt = [&ARequest](int APosition) -> const TFormField * {
        for (const TFormField &f : ARequest.Fields)
            if (f.Position == APosition)
                return &f;
        return nullptr;
    };
    // Each entry is a list of position, kind letter and value. Entries of another length, or with
    // a position that is no number or not in the table, are skipped without an error.
    for (const QVariant &entry : result.value(QStringLiteral("args")).toList()) {
        const QVariantList e = entry.toList();
        if (e.size() != 3)
            continue;
        bool ok = false;
        const int position = e[0].toInt(&ok);
        const TFormField *field = ok ? fieldAt(position) : nullptr;
        if (!field)
            continue;
        // Entries may come in any order. If the first has position 2, the list grows to three
        // arguments, and 0 and 1 stay invalid until their own entries arrive.
        if (reply.Arguments.size() <= position)
            reply.Arguments.resize(position + 1);
        // The table's kind decides the type of the argument; the letter sent by the script, e[1],
        // is not used.
        if (field->Reading == TFieldReading::Integer)
            reply.Arguments[position] = e[2].toInt();
        else
            reply.Arguments[position] = e[2].toString();
    }
    // Handled after the values, because a field at position 0 would otherwise overwrite the error
    // text. The script sends null when nothing failed, which can arrive as an invalid or as a null
    // QVariant, so both are tested.
    const QVariant error = result.value(QStringLiteral("error"));
    if (error.isValid() && !error.isNull())
        SetRenderError(reply, error.toString());
    return reply;
}

// True for addresses of the "local" scheme and for files inside AOptionPageFolder or its
// subfolders. With an empty folder no file address qualifies.
bool IsFormReaderAddress(const QUrl &AAddress, const QString &AOptionPageFolder)
{
    if (AAddress.scheme() == QLatin1String("local"))
        return true;
    // A file address with a host names a file on another machine, so it is refused whatever its
    // path.
    if (!AAddress.isLocalFile() || AOptionPageFolder.isEmpty() || !AAddress.host().isEmpty())
        return false;
    // Both paths are made absolute and freed of ".." before they are compared: with the folder
    // /opt/pages, /opt/pages/../x.html becomes /opt/x.html and does not match.
    const QString folder = QDir::cleanPath(QFileInfo(AOptionPageFolder).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(AAddress.toLocalFile()).absoluteFilePath());
    // The added slash keeps out neighbours that merely begin alike: /opt/pages2/a.html does not
    // start with /opt/pages/. The folder itself does not match either.
    return file.startsWith(folder + QLatin1Char('/'));
}
