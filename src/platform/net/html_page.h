#pragma once

// A web page as the hidden browser gives it: its text, as a browser renders
// it into lines (no scripts run), and its links in document order.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <vector>

namespace net {

struct Link {
  QString text;  // the link's inner text
  QUrl address;  // absolute, resolved against the page's address
};

struct HtmlPage {
  QString text;  // the document element's inner text; lines end in "\n"
  std::vector<Link> links;
};

// The page's bytes in the character set a browser reads them in: a byte
// order mark, else the charset of the HTTP Content-Type `content_type`, else
// a <meta> charset in its first 1024 bytes, else UTF-8 when they are valid
// UTF-8, else Windows-1252 (also for the labels that name Latin-1 or ASCII).
QString DecodeHtml(const QByteArray& html, const QByteArray& content_type = {});

HtmlPage ParseHtml(const QByteArray& html, const QUrl& address,
                   const QByteArray& content_type = {});

}  // namespace net
