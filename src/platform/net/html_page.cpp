/*
 * Turns the raw bytes of a page into lines of text and a list of links. ParseHtml has DecodeHtml
 * settle the character set, gives the result to Gumbo as UTF-8 and goes through the parsed tree
 * twice: walk() writes the text through a TextWriter, collect_links() gathers the anchors. The
 * tree belongs to Gumbo's output, so both passes copy what they need into Qt strings before that
 * output is freed.
 */
#include "platform/net/html_page.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>
#include <optional>

namespace net {
namespace {

// Elements that begin and end a line of their own; other tags flow inline. Table cells are not
// listed because walk() parts them with a blank, and it handles BR before it asks here.
bool is_block(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
      return true;
    default:
      return false;
  }
}

// walk() skips these with their whole subtree, so a page's title and script source do not reach
// the text.
bool is_hidden(GumboTag tag) {
  return tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE ||
         tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_TEMPLATE;
}

// Text as rendered: runs of white space are one blank, blocks start and end lines.
class TextWriter {
 public:
  // Preformatted text is added unchanged; other text has its white space collapsed.
  void Text(const QString& raw, bool pre) {
    if (pre) {
      out_ += raw;
      return;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString t = raw;
    t.replace(space, QStringLiteral(" "));
    // Collapsing has to work across nodes too: "a " followed by " b" gives "a b", because the
    // second blank is dropped.
    if (t.startsWith(' ') && (out_.isEmpty() || out_.endsWith('\n') || out_.endsWith(' ')))
      t.remove(0, 1);
    out_ += t;
  }
  // Ends a line only when one is open, so nested blocks that close together give one line end, and
  // a leading block gives none.
  void Break() {
    while (out_.endsWith(' ')) out_.chop(1);
    if (!out_.isEmpty() && !out_.endsWith('\n')) out_ += '\n';
  }
  // Adds a line end each time: "a", two BRs and "b" give "a", an empty line and "b".
  void HardBreak() {
    while (out_.endsWith(' ')) out_.chop(1);
    out_ += '\n';
  }
  QString Take() {
    Break();
    return out_;
  }

 private:
  QString out_;
};

QString node_text(const GumboNode* node, bool pre = false);

void walk(const GumboNode* node, TextWriter& w, bool pre) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
      node->type == GUMBO_NODE_CDATA) {
    w.Text(QString::fromUtf8(node->v.text.text), pre);
    return;
  }
  // Other node types, such as comments, add no text.
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  const GumboVector* children = nullptr;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  if (node->type == GUMBO_NODE_ELEMENT) {
    tag = node->v.element.tag;
    if (is_hidden(tag)) return;
    children = &node->v.element.children;
  } else {
    children = &node->v.document.children;
  }
  if (tag == GUMBO_TAG_BR) {
    w.HardBreak();
    return;
  }
  const bool block = is_block(tag);
  if (block) w.Break();
  // Once inside PRE, all descendants keep their white space.
  const bool inner_pre = pre || tag == GUMBO_TAG_PRE;
  for (unsigned i = 0; i < children->length; ++i)
    walk(static_cast<const GumboNode*>(children->data[i]), w, inner_pre);
  // Keeps neighbouring cells apart: cells "a" and "b" read "a b". The Break() at the row's end
  // removes the last blank.
  if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) w.Text(QStringLiteral(" "), false);
  if (block) w.Break();
}

QString node_text(const GumboNode* node, bool pre) {
  TextWriter w;
  walk(node, w, pre);
  QString t = w.Take();
  while (t.endsWith('\n')) t.chop(1);
  return t;
}

// Visits a parent before its children, which gives document order. An anchor without href adds no
// link, but its children are still searched. is_hidden() is not consulted here.
void collect_links(const GumboNode* node, const QUrl& base, std::vector<Link>& links) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  if (node->v.element.tag == GUMBO_TAG_A) {
    if (const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href"))
      links.push_back(
          {node_text(node), base.resolved(QUrl(QString::fromUtf8(href->value).trimmed()))});
  }
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    collect_links(static_cast<const GumboNode*>(children.data[i]), base, links);
}

// The charset a Content-Type names ("text/html; charset=windows-1252").
QByteArray charset_of(const QByteArray& content_type) {
  // The name ends at a quote, semicolon or blank. It is returned in lower case because
  // decoder_for() compares lower-case labels: Charset="UTF-8" gives utf-8.
  static const QRegularExpression charset(
      QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:+-]+)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = charset.match(QString::fromLatin1(content_type));
  return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// The charset a <meta> element declares near the page's start, in either form
// (<meta charset=...> or the http-equiv Content-Type with its content).
QByteArray meta_charset(const QByteArray& html) {
  static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption);
  // Latin-1 maps every byte to one character, so the search works before the real encoding is
  // known. A tag cut off at byte 1024 has no ">" and does not match.
  const QString head = QString::fromLatin1(html.left(1024));
  for (auto it = meta.globalMatch(head); it.hasNext();) {
    const QByteArray found = charset_of(it.next().captured(0).toLatin1());
    if (!found.isEmpty()) return found;
  }
  return {};
}

// A decoder for a declared charset; Latin-1 and ASCII labels read as
// Windows-1252, as browsers read them, and UTF-16 in a <meta> as UTF-8.
std::optional<QStringDecoder> decoder_for(QByteArray name, bool from_meta) {
  // No result, here or for an unknown name below, sends DecodeHtml to its next source.
  if (name.isEmpty()) return std::nullopt;
  if (name == "iso-8859-1" || name == "latin1" || name == "l1" || name == "us-ascii" ||
      name == "ascii" || name == "iso_8859-1" || name == "cp1252")
    name = "windows-1252";
  // The tag was found by reading single bytes as characters, which UTF-16 text would not have
  // allowed.
  if (from_meta && name.startsWith("utf-16")) name = "utf-8";
  QStringDecoder decoder(name.constData());
  if (!decoder.isValid()) return std::nullopt;
  return decoder;
}

}  // namespace

QString DecodeHtml(const QByteArray& html, const QByteArray& content_type) {
  if (auto bom = QStringConverter::encodingForData(html); bom && *bom != QStringConverter::Latin1)
    return QStringDecoder(*bom)(html);
  std::optional<QStringDecoder> decoder = decoder_for(charset_of(content_type), false);
  if (!decoder) decoder = decoder_for(meta_charset(html), true);
  if (decoder) return (*decoder)(html);
  // hasError() is meaningful only after decoding. A byte 0xE9 followed by a plain letter is
  // invalid UTF-8, so such a page is read as Windows-1252, where that byte is "é".
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(html);
  if (!utf8.hasError()) return text;
  return QStringDecoder("windows-1252")(html);
}

HtmlPage ParseHtml(const QByteArray& bytes, const QUrl& address, const QByteArray& content_type) {
  // The parser reads UTF-8.
  const QByteArray html = DecodeHtml(bytes, content_type).toUtf8();
  // Gumbo's nodes point into the source buffer, so html is declared first and outlives the tree.
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> out(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size())),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  HtmlPage page;
  if (!out) return page;
  page.text = node_text(out->root);
  collect_links(out->root, address, page.links);
  return page;
}

}  // namespace net
