// The movie-title look-up.
#include "playback/title_lookup.h"

#include "app/sites.h"
#include "app/update_check_browser.h"
#include "platform/vcl/dialogs.h"
#include "playback/title_selection_form.h"

namespace title_lookup {
namespace {

// Each place where "(" is followed five characters later by ")".
std::vector<int> year_places(const QString& text) {
  // In "Film (1995)" the brackets stand at 5 and 10, so 5 is recorded. The four characters between
  // are not checked: "(abcd)" counts too. The loop bound keeps i + 5 inside the text.
  std::vector<int> at;
  for (int i = 0; i + 5 < text.size(); ++i)
    if (text[i] == '(' && text[i + 5] == ')') at.push_back(i);
  return at;
}

bool is_cast_end(const QString& line) {
  return line == "(more)" || line.isEmpty() || line == " " || line == "  (more)";
}

}  // namespace

QString RemovePiece(const QString& text, const QString& piece) {
  if (piece.isEmpty()) return text;
  QString t = text;
  const int length = t.size();
  for (int i = 0; i < length && i < t.size(); ++i)
    if (t.mid(i, piece.size()) == piece) t.remove(i, piece.size());
  return t;
}

QString EncodeQuery(const QString& title) {
  // Letters, digits and "-._~" mean the same encoded or not, and an address
  // carries them plain; every other byte goes as %XX.
  return QString::fromLatin1(QUrl::toPercentEncoding(title));
}

// Encoding the title keeps its own separators out of the query: "A & B; C" is sent as
// A%20%26%20B%3B%20C.
QUrl SearchAddress(const QString& title) {
  return QUrl(sites::MovieSite() + "/find?tt=on;mx=20;q=" + EncodeQuery(title), QUrl::StrictMode);
}

std::vector<Result> Results(const net::HtmlPage& page, const QString& site) {
  std::vector<Result> out;
  for (const net::Link& link : page.links) {
    if (!sites::OnSite(link.address, site)) continue;
    for (size_t n = year_places(link.text).size(); n > 0; --n)
      out.push_back({link.text, link.address});
  }
  return out;
}

Details ReadTitlePage(const QStringList& lines, const QString& chosen_text) {
  Details d;
  const QString& t = chosen_text;
  // The last place wins: "Film (1999) (2003)" gives 2003.
  for (int i : year_places(t)) d.year = t.mid(i + 1, 4);
  auto rest = [](const QString& line, const char* prefix) { return line.mid(int(strlen(prefix))); };
  // A later line with the same prefix replaces an earlier one. A field that no line supplies stays
  // null, and title_page then leaves its edit alone.
  for (const QString& line : lines) {
    if (line.startsWith("Country: ")) d.country = rest(line, "Country: ");
    if (line.startsWith("Genre: ")) d.genre = RemovePiece(rest(line, "Genre: "), "(more)");
    if (line.startsWith("User Rating: "))
      d.rating = RemovePiece(rest(line, "User Rating: "), "(more)");
    if (line.startsWith("Plot Outline: "))
      d.plot = RemovePiece(RemovePiece(rest(line, "Plot Outline: "), "(more)"), "(view trailer)");
  }
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith("Cast overview, ")) continue;
    // Names run from the line after the heading to the first end mark, or to the end of the page
    // if there is none.
    for (int j = i + 1; j < lines.size() && !is_cast_end(lines[j]); ++j) d.cast << lines[j];
  }
  return d;
}

}  // namespace title_lookup

namespace {

// One shared set of pointers, all null until AttachTitleLookup fills it, which is why the code
// here tests each pointer before use.
MovieFields& fields() {
  static MovieFields f;
  return f;
}

void set_status(const QString& text) {
  if (fields().status) fields().status->Panels(0).SetText(text);
}

bool automatic() { return fields().automatic && fields().automatic->Checked(); }

void clear_results() {
  const MovieFields& f = fields();
  for (vcl::TEdit* e : {f.year, f.country, f.genre, f.rating})
    if (e) e->SetText("");
  for (vcl::TMemo* m : {f.plot, f.cast})
    if (m) m->Lines().Clear();
}

void result_list(const net::HtmlPage& page) {
  // Cleared first, because the dialog below can start the next navigation before this function
  // returns.
  TitleLookup().SearchPending = false;
  Form20->ListBox1->Clear();
  Form20->ListBox2->Clear();
  for (const auto& r : title_lookup::Results(page, sites::MovieSite())) {
    // Both lists are filled in step: row n of ListBox2 holds the address for row n of ListBox1,
    // and TitleLookupChoose depends on that. Sorting or filtering one alone would open the wrong
    // page.
    Form20->ListBox1->Items().Add(r.text);
    Form20->ListBox2->Items().Add(r.address.toString(QUrl::FullyEncoded));
  }
  set_status("Connection established...");
  // Automatic mode takes the first result without asking; otherwise the modal dialog waits for the
  // user.
  if (automatic()) {
    Form20->Show();
    if (Form20->ListBox1->Count() > 0) Form20->ListBox1->SetItemIndex(0);
    Form20->Button1Click(Form20);
  } else {
    Form20->ShowModal();
  }
}

void title_page(const net::HtmlPage& page) {
  TitleLookup().TitlePagePending = false;
  set_status("Data received...");
  const QStringList lines = page.text.split('\n');
  if (fields().work) fields().work->Lines().Assign(lines);
  // The year comes from the chosen link's text, not from the page, so Form20 must keep its rows
  // and selection after it closes.
  const int chosen = Form20->ListBox1->ItemIndex();
  const QString chosen_text = chosen >= 0 ? Form20->ListBox1->Items().Strings(chosen) : QString();
  const title_lookup::Details d = title_lookup::ReadTitlePage(lines, chosen_text);
  const MovieFields& f = fields();
  if (f.year && !d.year.isEmpty()) f.year->SetText(d.year);
  if (f.country && !d.country.isNull()) f.country->SetText(d.country);
  if (f.genre && !d.genre.isNull()) f.genre->SetText(d.genre);
  if (f.rating && !d.rating.isNull()) f.rating->SetText(d.rating);
  if (f.plot && !d.plot.isNull()) f.plot->Lines().Assign(d.plot.split('\n'));
  // Added line by line to a memo that clear_results emptied when the search began.
  if (f.cast)
    for (const QString& line : d.cast) f.cast->Lines().Add(line);
  set_status("Data received...");
}

}  // namespace

TitleLookupState& TitleLookup() {
  static TitleLookupState s;
  return s;
}

void AttachTitleLookup(const MovieFields& f) { fields() = f; }
const MovieFields& TitleLookupFields() { return fields(); }

void TitleLookupSearch() {
  const QString title = fields().query ? fields().query->Text() : QString();
  clear_results();
  WebBrowser1().Navigate(title_lookup::SearchAddress(title));
  set_status("Contacting " + sites::MovieSiteName() + "... Please wait...");
  TitleLookup().SearchPending = true;
}

// The four endings are removed wherever they occur and only in these spellings: "Film.avi" becomes
// "Film", while "Film.Avi" stays whole.
void TriggerTitleLookup(const QString& file_name) {
  if (!automatic() || !fields().query) return;
  QString title = file_name;
  for (const char* ending : {".avi", ".AVI", ".mpg", ".MPG"})
    title = title_lookup::RemovePiece(title, QLatin1String(ending));
  fields().query->SetText(title);
  // The shortened title is compared, so "Film.mpg" straight after "Film.avi" starts no second
  // search, though the query field is still set.
  if (title == TitleLookup().LastAutoQuery) return;
  TitleLookup().LastAutoQuery = title;
  TitleLookupSearch();
}

// Takes the row selected in ListBox1 and looks up its address in ListBox2. With no selection the
// dialog stays as it is, and automatic mode skips the message. An address off the site is not
// opened, but the dialog still closes.
void TitleLookupChoose() {
  const int chosen = Form20->ListBox1->ItemIndex();
  if (chosen < 0) {
    if (!automatic()) vcl::ShowMessage("No entry selected...");
    return;
  }
  const QUrl address(Form20->ListBox2->Items().Strings(chosen));
  // Results are only ever links on the site; checked again before going there.
  if (sites::OnSite(address, sites::MovieSite())) {
    WebBrowser1().Navigate(address);
    TitleLookup().TitlePagePending = true;
    set_status("Downloading data, please wait...");
  }
  Form20->Close();
}

// The pending flags tell which page has arrived, the title page being tested first. A page that
// completes with neither flag set is ignored.
void TitleLookupPageComplete(const QUrl&, const net::HtmlPage& page) {
  if (TitleLookup().TitlePagePending)
    title_page(page);
  else if (TitleLookup().SearchPending)
    result_list(page);
}
