#pragma once

// The one hidden browser that the update check and the movie-title look-up
// share, and its page-complete handler that tells their pages apart.

#include <QUrl>

#include "platform/net/http.h"

net::THiddenBrowser& WebBrowser1();
void WebBrowser1DocumentComplete();
// A page that is not the update page (the movie-title look-up's).
void TitleLookupPageComplete(const QUrl& address, const net::HtmlPage& page);
