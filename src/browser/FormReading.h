#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

class QUrl;

// The messages that carry the fields of our HTML pages to the program: a
// request names what to read, the reply carries the values at fixed
// positions. The reading itself is a script run in the page's own render
// process (an isolated script world, so the page's scripts cannot change
// what it sees); this module holds the tables it reads by, writes that
// script and turns its result into the reply.

// A request or a reply. Arguments are addressed by position; a position that
// was never written holds an invalid QVariant. Every written entry is a
// string except the distance export's precision, an int.
struct TProcessMessage
{
    QString Name;
    QVariantList Arguments;

    // The argument at AIndex as text; empty when absent or never written.
    QString Text(int AIndex) const;
    // The arguments as texts, unwritten ones empty.
    QStringList Texts() const;
    // Argument 0 holds the error marker.
    bool IsRenderError() const;
};

// The marker that the error form puts at the start of argument 0.
inline constexpr const char *RenderProcessErrorMarker = "RENDER_PROCESS_ERROR";

// How one field is read.
enum class TFieldReading
{
    Value,         // the element's current value
    Attribute,     // the named attribute as the page holds it; absent gives ""
    BodyText,      // the inner text of the document body (no element id)
    MarkerList,    // the taxon-marker list, its child nodes joined
    Integer,       // the value as a whole number, sent as an int
    ValidatedFlag, // attribute "value", "false" when the element is absent
};

struct TFormField
{
    int Position;
    const char *Id; // nullptr for the body
    TFieldReading Reading;
    const char *Attribute = nullptr;
};

struct TFormRequest
{
    const char *Name;
    const char *ReplyName;
    // In reading order: after a failure, later fields stay unwritten.
    std::vector<TFormField> Fields;
    // The ClustalW DNA form says "missing <id>value" for an absent element.
    bool MissingValueMessage = false;
};

// The 21 requests in the order they are matched.
const std::vector<TFormRequest> &FormRequests();
// The request named exactly AName (case and blanks count); nullptr for any other.
const TFormRequest *FindFormRequest(const QString &AName);

// The request names the HTML options dialog and the browser window use.
namespace FormRequestNames {
inline constexpr const char *CheckFormValidated = "visitdomproc-check-form-validated";
inline constexpr const char *FetchSeqsFromHtml = "visitdomproc-fetchseqsfromhtml";
inline constexpr const char *CopyAllToClipboard = "visitdomproc-copyalltoclipboard";
inline constexpr const char *SaveCaptionToText = "visitdomproc-savecaptiontotext";
inline constexpr const char *PrintCaption = "visitdomproc-printcaption";
inline constexpr const char *DomVisitorCallback = "visitdomproc-domvisitorcallback";
} // namespace FormRequestNames

// The script that reads ARequest's fields from the page it runs in. Its
// result is an object {args: [[position, "s"|"i", value], ...], error:
// text or null}; the tables travel as one JSON literal, never pasted text.
QString FormReaderScript(const TFormRequest &ARequest);

// The reply to ARequest from the reader script's result. A result that is
// not the reader's (the page went away, the script could not run) gives the
// error form.
TProcessMessage FormReply(const TFormRequest &ARequest, const QVariant &AResult);

// The error form of a reply: argument 0 becomes the marker, ": " and AText,
// later positions keep what they hold.
void SetRenderError(TProcessMessage &AReply, const QString &AText);

// Whether a page at AAddress may be read: pages of the "local" scheme and
// files inside AOptionPageFolder (a folder path; none when empty). Remote
// pages and other local files never are.
bool IsFormReaderAddress(const QUrl &AAddress, const QString &AOptionPageFolder);
