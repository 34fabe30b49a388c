// The movie-title look-up against a fixture site on loopback: the query
// sent, the result links listed, the choice and the title page's details.
#include "playback/title_lookup.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/sites.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "playback/file_properties_form.h"
#include "playback/title_selection_form.h"
#include "support/http_server.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;
using title_lookup::RemovePiece;

namespace {

// Runs the title look-up against a small HTTP server whose address the fixture stores in the
// registry before it makes the player. A search sends the query, the answer's links fill the list
// of Form20, and the chosen link's page fills the edits and memos of a Fields object. Fields
// attaches its widgets when made and detaches them when destroyed, so it has to outlive the
// look-up it serves. Answers arrive while the player waits, so the tests poll for results.
const QByteArray kResults = R"html(<html><body><h1>Results</h1><ol>
<li><a href="/title/tt0001/">The Film (1999)</a></li>
<li><a href="/title/tt0002/">The Film (99)</a></li>
<li><a href="/title/tt0003/">The Film (2004) (2005)</a></li>
<li><a href="http://elsewhere.example/title/tt0004/">The Film (2001)</a></li>
<li><a href="javascript:go()">The Film (2002)</a></li>
<li><a href="/title/tt0005/">The Film (TV)</a></li>
</ol><script>document.write('<a href="/x">Injected (2003)</a>')</script></body></html>)html";

// Country stands here twice to show which line wins, and the break after Bob ends the cast, so the
// line that follows must stay out of it.
const QByteArray kTitlePage = R"html(<html><body><h1>The Film</h1>
<div>Country: USA</div>
<div>Genre: Drama / Comedy (more)</div>
<div>User Rating: 7.5/10 (more)</div>
<div>Plot Outline: Two people talk. (more) (view trailer)</div>
<div>Cast overview, first billed only:</div>
<div>Ann Actor .... Ann</div>
<div>Bob Actor .... Bob</div>
<br>
<div>Not In The Cast</div>
<div>Country: Canada</div>
</body></html>)html";

// The movie tab's fields, as the File Properties dialog holds them.
struct Fields {
  QWidget host;
  MovieFields f;
  Fields() {
    f.query = new vcl::TEdit(&host);
    f.year = new vcl::TEdit(&host);
    f.country = new vcl::TEdit(&host);
    f.genre = new vcl::TEdit(&host);
    f.rating = new vcl::TEdit(&host);
    f.plot = new vcl::TMemo(&host);
    f.cast = new vcl::TMemo(&host);
    f.work = new vcl::TMemo(&host);
    f.automatic = new vcl::TCheckBox(&host);
    f.status = new vcl::TStatusBar(&host, 1);
    AttachTitleLookup(f);
  }
  // Runs before the members are destroyed, so the look-up lets go of the widgets while host still
  // owns them.
  ~Fields() { AttachTitleLookup({}); }
};

class TitleLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    Dialogs().Clear();
    registry::TRegistry reg;
    reg.OpenKey(sites::kSitesKey, true);
    reg.WriteString("Movies", site.Base());
    reg.WriteString("MoviesName", "FixtureDB");
    reg.CloseKey();
    site.Serve("/find", kResults);
    site.Serve("/title/tt0001/", kTitlePage);
    player = std::make_unique<Player>();
  }
  // When the selection dialog comes, its results go to `listed` and the
  // first one is chosen.
  static void ChooseFirstWhenAsked(QStringList& listed) {
    WhenModal(Form20, [&listed] {
      listed = Form20->ListBox1->Items().ToList();
      ClickLine(Form20->ListBox1, 0);
      Click(Form20->Button1);
    });
  }
  QStringList Searches() const {
    QStringList out;
    for (const QString& r : site.Requests())
      if (r.startsWith("/find")) out << r;
    return out;
  }

  HttpServer site;
  // Declared after site and so destroyed before it: the server is still there while the player
  // shuts down.
  std::unique_ptr<Player> player;
};

TEST(TitleLookupText, PieceRemovalIsOnePassFromTheLeft) {
  struct Case {
    const char* text;
    const char* piece;
    const char* left;
  } cases[] = {
      {"my film.avi", ".avi", "my film"},   {"my film.AVI", ".avi", "my film.AVI"},
      {"film.Avi", ".avi", "film.Avi"},     {"film.mpeg", ".mpg", "film.mpeg"},
      {"a.avi.avi", ".avi", "a.avi"},  // the second match starts where the first did
      {"Drama (more)", "(more)", "Drama "}, {"", "(more)", ""},
  };
  // Matching respects case: ".avi" leaves "film.Avi" alone. A text without the piece, or an empty
  // one, comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(RemovePiece(c.text, c.piece), c.left) << c.text;
}

TEST_F(TitleLookupTest, SearchChooseAndReadTheTitlePage) {
  Fields fields;
  const QString title = "The Film & Co; #1/2 Amélie?";
  fields.f.query->SetText(title);
  fields.f.year->SetText("old");
  QStringList listed;
  ChooseFirstWhenAsked(listed);
  TitleLookupSearch();
  EXPECT_EQ(fields.f.status->Panels(0).Text(), "Contacting FixtureDB... Please wait...");
  EXPECT_TRUE(fields.f.year->Text().isEmpty());
  ASSERT_TRUE(player->WaitFor(
      [&] { return fields.f.country->Text() == "USA" || fields.f.country->Text() == "Canada"; }));

  // Every byte of the title went percent-encoded; the site reads it back whole.
  ASSERT_EQ(Searches().size(), 1);
  const QString sent = Searches()[0];
  ASSERT_TRUE(sent.startsWith("/find?tt=on;mx=20;q=")) << sent.toStdString();
  const QString q = sent.mid(QString("/find?tt=on;mx=20;q=").size());
  EXPECT_FALSE(q.contains(QRegularExpression("[ &#;/?]"))) << q.toStdString();
  EXPECT_EQ(QUrl::fromPercentEncoding(q.toUtf8()), title);

  // Years in parentheses, listed once per place; only links on the site.
  EXPECT_EQ(listed,
            (QStringList{"The Film (1999)", "The Film (2004) (2005)", "The Film (2004) (2005)"}));
  EXPECT_EQ(fields.f.year->Text(), "1999");
  EXPECT_EQ(fields.f.country->Text(), "Canada");  // the last line wins
  EXPECT_EQ(fields.f.genre->Text(), "Drama / Comedy ");
  EXPECT_EQ(fields.f.rating->Text(), "7.5/10 ");
  EXPECT_EQ(fields.f.plot->Lines().ToList(), QStringList{"Two people talk.  "});
  EXPECT_EQ(fields.f.cast->Lines().ToList(),
            (QStringList{"Ann Actor .... Ann", "Bob Actor .... Bob"}));
  EXPECT_EQ(fields.f.status->Panels(0).Text(), "Data received...");
  EXPECT_FALSE(TitleLookup().SearchPending || TitleLookup().TitlePagePending);
}

TEST_F(TitleLookupTest, OkWithoutAChoiceSaysSoWhenNotAutomatic) {
  Fields fields;
  fields.f.query->SetText("The Film");
  WhenModal(Form20, [&] {
    // With no line chosen this button leaves the form open, so Button2 is needed to end the modal
    // state.
    Click(Form20->Button1);
    EXPECT_TRUE(Form20->isVisible());
    Click(Form20->Button2);
  });
  TitleLookupSearch();
  ASSERT_TRUE(player->WaitFor([] { return !Dialogs().Asked().empty(); }));
  EXPECT_EQ(Dialogs().Asked()[0].text, "No entry selected...");
  EXPECT_FALSE(TitleLookup().TitlePagePending);
}

TEST_F(TitleLookupTest, AutomaticLookUpSearchesEachNewNameOnce) {
  Fields fields;
  fields.f.automatic->SetChecked(true);
  // Two digits in parentheses are no year, so this answer yields an empty list.
  site.Serve("/find", "<html><body><a href='/title/tt9/'>Nothing (19)</a></body></html>");
  const QString clip = TempClip("holiday film.avi", 1, true, false);
  // Differs from the first name only in the case of the extension. That extension is not removed,
  // so the name makes a new query, "holiday film.Avi".
  const QString other = TempClip("holiday film.Avi", 1, true, false);
  ASSERT_FALSE(clip.isEmpty() || other.isEmpty());
  player->OpenFiles({clip});
  ASSERT_TRUE(player->WaitFor([] { return Form20->isVisible(); }));
  // No qualifying result: the empty list stays open, nothing is said.
  EXPECT_EQ(Form20->ListBox1->Count(), 0);
  for (const auto& r : Dialogs().Asked()) EXPECT_EQ(r.kind, vcl::DialogKind::OpenFile);
  EXPECT_EQ(fields.f.query->Text(), "holiday film");
  // The same name again must not send a second request; the comparison at the end would show it.
  player->OpenFiles({clip});
  ASSERT_TRUE(player->WaitPlaying());
  player->OpenFiles({other});
  // The result is not checked here, since the list comparison that follows fails with the requests
  // actually sent.
  player->WaitFor([&] { return Searches().size() == 2; });
  EXPECT_EQ(Searches(), (QStringList{"/find?tt=on;mx=20;q=holiday%20film",
                                     "/find?tt=on;mx=20;q=holiday%20film.Avi"}));
  Form20->Close();
}

// Pages written in Windows-1252, declared by the server or by the page itself.
TEST_F(TitleLookupTest, PagesAreReadInTheCharacterSetTheyDeclare) {
  site.Serve("/find",
             "<html><head><meta http-equiv='Content-Type' content='text/html; "
             "charset=windows-1252'></head><body><a href='/title/tt0001/'>Am\xE9lie (2001)</a>"
             "</body></html>",
             "text/html");
  site.Serve("/title/tt0001/",
             "<html><body><div>Country: France</div><div>Genre: Com\xE9"
             "die</div>"
             "<div>Cast overview, first billed only:</div><div>Audrey Tautou .... Am\xE9lie</div>"
             "<div>Caf\xE9 owner .... Caf\xE9</div><br></body></html>",
             "text/html; charset=windows-1252");
  Fields fields;
  fields.f.query->SetText("Amelie");
  QStringList listed;
  ChooseFirstWhenAsked(listed);
  TitleLookupSearch();
  ASSERT_TRUE(player->WaitFor([&] { return fields.f.country->Text() == "France"; }));
  EXPECT_EQ(listed, QStringList{QString::fromUtf8("Amélie (2001)")});
  EXPECT_EQ(fields.f.genre->Text(), QString::fromUtf8("Comédie"));
  EXPECT_EQ(fields.f.cast->Lines().ToList(),
            (QStringList{QString::fromUtf8("Audrey Tautou .... Amélie"),
                         QString::fromUtf8("Café owner .... Café")}));
}

TEST_F(TitleLookupTest, LookUpFromTheFilePropertiesDialog) {
  player->Select((*player)->InfoFile1);
  ASSERT_TRUE(player->WaitFor([] { return Form5->isVisible(); }));
  EXPECT_EQ(Form5->Button5->Caption(), "Querry FixtureDB");
  Type(Form5->Edit15, "The Film");
  WhenModal(Form20, [&] {
    ClickLine(Form20->ListBox1, 0);
    Click(Form20->Button1);
  });
  Click(Form5->Button5);
  ASSERT_TRUE(player->WaitFor([] { return Form5->Edit17->Text() == "Canada"; }));
  EXPECT_EQ(Form5->Edit16->Text(), "1999");
  EXPECT_EQ(Form5->Memo1->Lines().ToList(),
            (QStringList{"Ann Actor .... Ann", "Bob Actor .... Bob"}));
  EXPECT_EQ(Form5->StatusBar1->Panels(0).Text(), "Data received...");
}

TEST_F(TitleLookupTest, TheAutomaticLookUpIsKeptFromOneRunToTheNext) {
  const QString clip = TempClip("kept film.avi", 1, true, false);
  ASSERT_FALSE(clip.isEmpty());
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic);
    player->Select((*player)->InfoFile1);
    ASSERT_TRUE(player->WaitFor([] { return Form5->isVisible(); }));
    if (Form5->CheckBox2->Checked() != automatic) Click(Form5->CheckBox2);
    Form5->Close();
    (*player)->Exit1Click(nullptr);
    player.reset();
    registry::ResetRegistryStore();

    player = std::make_unique<Player>();
    EXPECT_EQ(Form5->CheckBox2->Checked(), automatic);
    const qsizetype before = Searches().size();
    player->OpenFiles({clip});
    ASSERT_TRUE(player->WaitPlaying());
    // The search goes out while the file starts; give it the time to.
    player->WaitFor([&] { return Searches().size() > before; }, automatic ? 10000 : 500);
    EXPECT_EQ(Searches().size() - before, automatic ? 1 : 0);
  }
}

}  // namespace
