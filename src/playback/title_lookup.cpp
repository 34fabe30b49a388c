// The movie-title look-up.
#include "app/update_check_browser.h"

void TitleLookupPageComplete(const QUrl&, const net::HtmlPage&) {}
