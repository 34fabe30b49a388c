// Web pages as the hidden browser reads them: the character set a page is
// read in, and a page too large to take.
#include "platform/net/html_page.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/net/http.h"
#include "support/http_server.h"

using namespace testsupport;

namespace {

// Feeds raw bytes to the page parser and loads pages from a local server, checking the text that
// comes out. The table has one expected text for all its cases, so they differ only in how the
// character set is made known. A byte order mark wins over the HTTP header, which wins over a meta
// tag; with no usable declaration, UTF-8 bytes are read as UTF-8 and others as Windows-1252.
TEST(HtmlPage, ReadInTheCharacterSetItDeclares) {
  // Byte 0x80 is the euro sign in Windows-1252 but a control character in strict Latin-1, so the
  // ISO-8859-1 cases pass only if that label is read as Windows-1252.
  const QByteArray cp1252 = "Am\xE9lie Caf\xE9 \x80";  // Windows-1252 bytes
  const QByteArray utf8 = "Am\xC3\xA9lie Caf\xC3\xA9 \xE2\x82\xAC";
  const QString shown = QString::fromUtf8(utf8);
  const struct {
    const char* what;
    QByteArray page;
    QByteArray content_type;
  } cases[] = {
      {"HTTP charset", "<p>" + cp1252, "text/html; charset=windows-1252"},
      {"quoted HTTP charset", "<p>" + cp1252, "text/html; charset=\"Windows-1252\""},
      {"Latin-1 label", "<p>" + cp1252, "text/html; charset=ISO-8859-1"},
      {"meta charset", "<head><meta charset=windows-1252></head><p>" + cp1252, "text/html"},
      {"meta http-equiv",
       "<head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">"
       "</head><p>" +
           cp1252,
       ""},
      {"HTTP over meta", "<meta charset=windows-1251><p>" + cp1252, "text/html; charset=cp1252"},
      {"byte order mark over both", "\xEF\xBB\xBF<meta charset=windows-1252><p>" + utf8,
       "text/html; charset=windows-1252"},
      {"undeclared UTF-8", "<p>" + utf8, "text/html"},
      {"undeclared other bytes", "<p>" + cp1252, ""},
      {"UTF-8 declared", "<meta charset=\"utf-8\"><p>" + utf8, ""},
      {"unknown charset", "<p>" + utf8, "text/html; charset=x-no-such-set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const net::HtmlPage page = net::ParseHtml(c.page, QUrl("http://127.0.0.1/"), c.content_type);
    EXPECT_EQ(page.text, shown) << page.text.toStdString();
  }
  // Links and their texts too.
  const net::HtmlPage page =
      net::ParseHtml("<a href='/t/1'>Am\xE9lie (2001)</a>", QUrl("http://127.0.0.1/"),
                     "text/html; charset=windows-1252");
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0].text, QString::fromUtf8("Amélie (2001)"));
}

// Loads one page in the hidden browser and returns its text.
QString Load(const QUrl& address) {
  net::THiddenBrowser browser(platform::Slot::Browser);
  QEventLoop loop;
  // Set before Navigate so that the completion cannot be missed.
  browser.OnDocumentComplete = [&] { loop.quit(); };
  // Ends the wait after 20 seconds if the page never completes. With the loop as its context, the
  // timer cannot fire into a destroyed loop.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  browser.Navigate(address);
  loop.exec();
  return browser.Document().text;
}

TEST(HiddenBrowser, APageLargerThanFourMegabytesIsNotTaken) {
  HttpServer site;
  const QByteArray link = "<a href='/title/1'>Found (2001)</a>";
  // The fillers are 6,291,456 and 3,145,728 bytes, either side of the limit. The link comes last,
  // so finding its text at the end of the small page shows that the page was read whole.
  site.Serve("/big", "<html><body>" + QByteArray(6 << 20, 'x') + link + "</body></html>");
  site.Serve("/small", "<html><body>" + QByteArray(3 << 20, 'x') + link + "</body></html>");
  const QString big = Load(QUrl(site.Base() + "/big"));
  EXPECT_TRUE(big.startsWith("Cannot find server")) << big.left(80).toStdString();
  EXPECT_TRUE(big.contains("larger than 4 MB"));
  EXPECT_TRUE(Load(QUrl(site.Base() + "/small")).endsWith("Found (2001)"));
}

}  // namespace
