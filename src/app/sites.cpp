/*
 * Reads the site settings from the registry at each call, with built-in defaults, and tests
 * whether an address belongs to a site.
 */
#include "app/sites.h"

#include "platform/registry/tregistry.h"

namespace sites {
namespace {

QString stored(const char* name, const char* fallback) {
  registry::TRegistry reg;
  QString value;
  if (reg.OpenKeyReadOnly(QLatin1String(kSitesKey)) && reg.ValueExists(QLatin1String(name))) {
    try {
      value = reg.ReadString(QLatin1String(name)).trimmed();
    } catch (...) {
      value.clear();
    }
  }
  // A value that is missing, blank or unreadable ends up empty here and takes the default.
  if (value.isEmpty()) value = QLatin1String(fallback);
  while (value.endsWith('/')) value.chop(1);
  return value;
}

}  // namespace

QString MakerSite() { return stored("Maker", "https://www.brindlewave.example"); }
QString MovieSite() { return stored("Movies", "https://movies.brindlewave.example"); }
QString MovieSiteName() { return stored("MoviesName", "MovieBase"); }

bool OnSite(const QUrl& address, const QString& site) {
  const QUrl base(site);
  const QString scheme = address.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;
  const int default_port = scheme == "https" ? 443 : 80;
  // A port left out counts as the scheme's own, so a plain http address (80) is not on an https
  // site (443).
  const int base_port = base.port(base.scheme().toLower() == "https" ? 443 : 80);
  return address.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
         address.port(default_port) == base_port;
}

}  // namespace sites
