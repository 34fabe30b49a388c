#pragma once

// The movie-title look-up: a search on the movie-information site, the
// choice among its results, and the title page's details copied into the
// movie-information fields of the File Properties dialog.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "platform/net/html_page.h"
#include "platform/vcl/controls.h"

// The fields the look-up reads and fills (the File Properties dialog's
// "Movie Information" tab).
struct MovieFields {
  vcl::TEdit* query = nullptr;          // Edit15, "Search for"
  vcl::TEdit* year = nullptr;           // Edit16
  vcl::TEdit* country = nullptr;        // Edit17
  vcl::TEdit* genre = nullptr;          // Edit18
  vcl::TEdit* rating = nullptr;         // Edit19
  vcl::TMemo* plot = nullptr;           // Memo3
  vcl::TMemo* cast = nullptr;           // Memo1
  vcl::TMemo* work = nullptr;           // Memo2, hidden: splits the page into lines
  vcl::TCheckBox* automatic = nullptr;  // CheckBox2
  vcl::TStatusBar* status = nullptr;    // StatusBar1
};

namespace title_lookup {

// Removes every match of `piece` in one left-to-right pass over the
// positions the text had when the scan began.
QString RemovePiece(const QString& text, const QString& piece);
// The title with every byte but letters, digits and "-._~" percent-encoded.
QString EncodeQuery(const QString& title);
QUrl SearchAddress(const QString& title);
// The result links that name a year: "(" and ")" five characters apart,
// listed once per such place; only http and https links on the site.
struct Result {
  QString text;
  QUrl address;
};
std::vector<Result> Results(const net::HtmlPage& page, const QString& site);
// The details of a title page's text.
struct Details {
  QString year, country, genre, rating, plot;
  QStringList cast;
};
Details ReadTitlePage(const QStringList& lines, const QString& chosen_text);

}  // namespace title_lookup

// The look-up's run-time state and steps; Form20 and the page-complete
// handler reach it here.
void AttachTitleLookup(const MovieFields& fields);
const MovieFields& TitleLookupFields();
// TForm5.Button5Click: the search for the query field's title.
void TitleLookupSearch();
// TForm5.TriggerIMDB: the automatic look-up of the playing file's name.
void TriggerTitleLookup(const QString& file_name);
// TForm20's "OK": requests the chosen result's page.
void TitleLookupChoose();
struct TitleLookupState {
  bool SearchPending = false;
  bool TitlePagePending = false;
  QString LastAutoQuery;
};
TitleLookupState& TitleLookup();
