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

HtmlPage ParseHtml(const QByteArray& html, const QUrl& address);

}  // namespace net
