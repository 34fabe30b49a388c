#pragma once

// The web sites the player talks to: the maker's (update check, help pages)
// and the movie-information site with its display name. Stored below the
// settings key in "Sites"; our defaults when a value is missing.

#include <QString>
#include <QUrl>

namespace sites {

inline constexpr const char* kSitesKey = "Software\\Brindlewave\\ZOLPlayer\\Sites";

QString MakerSite();      // "Maker", no slash at its end
QString MovieSite();      // "Movies"
QString MovieSiteName();  // "MoviesName"

// Whether an address lies on a site: http or https, the site's host and port.
bool OnSite(const QUrl& address, const QString& site);

}  // namespace sites
