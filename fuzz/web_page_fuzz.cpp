// A web page as the hidden browser reads it for the movie-title look-up and
// the update check: its text and links, the look-up's results and details.

#include "fuzz_support.h"
#include "platform/net/html_page.h"
#include "playback/title_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QUrl address(QStringLiteral("https://movies.example/find?q=x"));
  const net::HtmlPage page = net::ParseHtml(zolfuzz::Bytes(data, size), address);
  for (const net::Link& link : page.links)
    FUZZ_CHECK(link.address.isEmpty() || !link.address.isRelative(), link.address.toString());
  const auto results = title_lookup::Results(page, QStringLiteral("movies.example"));
  for (const auto& r : results) {
    FUZZ_CHECK(
        r.address.scheme() == QLatin1String("http") || r.address.scheme() == QLatin1String("https"),
        r.address.toString());
  }
  const QStringList lines = page.text.split(QLatin1Char('\n'));
  (void)title_lookup::ReadTitlePage(lines, results.empty() ? QString() : results.front().text);
  return 0;
}
