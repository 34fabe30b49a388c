// The resume question, its dialog and the recent-files menu.
#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRadioButton>
#include <QTimer>
#include <deque>

#include "app/minireg.h"
#include "app/program.h"
#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/application.h"
#include "playback/auto_resume_form.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
using dshow::GraphState;
using registry::HKEY_CURRENT_USER;

namespace {

constexpr int64_t kSecond = 10'000'000;
const QString kKey = settings::kSettingsKey + QString("\\");

struct Entry {
  QString path;
  QString position;
};

// A run that exited once leaves a full set of saved settings to load.
void save_settings_once() {
  QString version;
  FetchRegString(HKEY_CURRENT_USER, kKey + "VALUE0", version);
  if (!version.isEmpty()) return;
  Player player;
  player->Exit1Click(nullptr);
}

void write_entries(const std::vector<Entry>& entries) {
  save_settings_once();
  for (size_t i = 0; i < entries.size(); ++i) {
    const QString n = QString::number(i + 1);
    PutRegString(HKEY_CURRENT_USER, settings::kResumeNames + n, entries[i].path);
    PutRegString(HKEY_CURRENT_USER, settings::kResumePositions + n, entries[i].position);
  }
  PutRegDword(HKEY_CURRENT_USER, kKey + "VALUE16", registry::DWORD(entries.size()));
}

// The start-up read the entries written.
void load_entries(Player& player, int count) { ASSERT_EQ(player->ResumeCount, count); }

// Answers the resume dialog each time it shows, with the next action queued.
// One that is left showing with nothing queued is answered after a while
// and counted as stuck, so a fault cannot hang the test.
class Answers : public QObject {
 public:
  Answers() {
    Form10->installEventFilter(this);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
      if (!Form10->isVisible() || ++ticks_ < 80) return;
      ++stuck;
      Form10->Button1->Click();
    });
    watchdog_.start(100);
  }
  ~Answers() override { Form10->removeEventFilter(this); }
  void Then(std::function<void()> action) { actions_.push_back(std::move(action)); }
  int shown = 0;
  int stuck = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    ++shown;
    ticks_ = 0;
    if (!actions_.empty()) {
      // Run from the event loop, as the user would, not inside the show.
      QTimer::singleShot(10, actions_.front());
      actions_.pop_front();
    }
    return false;
  }

 private:
  QTimer watchdog_;
  std::deque<std::function<void()>> actions_;
  int ticks_ = 0;
};

void answer(bool resume, bool offer_again = true) {
  (resume ? Form10->RadioButton1 : Form10->RadioButton2)->setChecked(true);
  Form10->CheckBox1->SetChecked(offer_again);
  Form10->Button1->Click();
}

// A long sound file written by hand: 8-bit mono PCM at 8 kHz, silent.
QString make_long_wav(const QString& path, int seconds) {
  constexpr uint32_t kRate = 8000;
  const uint32_t data = kRate * uint32_t(seconds);
  QByteArray header;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) header.append(char(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    header.append(char(v));
    header.append(char(v >> 8));
  };
  header.append("RIFF");
  u32(36 + data);
  header.append("WAVEfmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate);  // bytes per second
  u16(1);
  u16(8);
  header.append("data");
  u32(data);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(header);
  file.write(QByteArray(int(data), char(0x80)));
  return path;
}

double position(Player& player) {
  return double(player->FilterGraph1->CurrentPosition()) / kSecond;
}

}  // namespace

TEST(AutoResume, QuestionForAStoredFileName) {
  const QString clip = TempClip("film.avi", 4.0, true, true, 160, 120);
  write_entries({{"/elsewhere/other.avi", "0"}});
  Player player;
  load_entries(player, 1);
  Answers answers;
  struct Case {
    const char* stored_path;
    const char* stored_position;
    bool resume;
    bool asked;
    double start;  // seconds
  };
  const Case cases[] = {
      // Only the name counts, not the folder.
      {"/elsewhere/film.avi", "25000000", true, true, 2.5},
      {"/elsewhere/film.avi", "25000000", false, true, 0},
      {"D:\\films\\film.avi", "12000000", true, true, 1.2},
      // Letter case counts.
      {"/elsewhere/FILM.AVI", "25000000", true, false, 0},
      {"/elsewhere/film.avi.bak", "25000000", true, false, 0},
      // Positions that cannot be used start from the beginning, without an error.
      {"/elsewhere/film.avi", "twelve", true, true, 0},
      {"/elsewhere/film.avi", "", true, true, 0},
      {"/elsewhere/film.avi", "-25000000", true, true, 0},
      {"/elsewhere/film.avi", "900000000000", true, true, 0},
      {"/elsewhere/film.avi", "41000000", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored_path << " at " << c.stored_position);
    write_entries({{c.stored_path, c.stored_position}});
    const int shown = answers.shown;
    if (c.asked) answers.Then([&] { answer(c.resume); });
    Dialogs().Clear();
    player.OpenFiles({clip});
    EXPECT_EQ(answers.shown - shown, c.asked ? 1 : 0);
    EXPECT_EQ(Dialogs().Asked().size(), 1u);  // the file dialog only
    EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
    EXPECT_NEAR(position(player), c.start, 0.4);
    EXPECT_FALSE(Form10->isVisible());
    EXPECT_FALSE(player->ResumeAnswered);
  }
  EXPECT_EQ(answers.stuck, 0);
}

TEST(AutoResume, TheRightEntryAmongSeveralAndTheOfferSwitchedOff) {
  const QString clip = TempClip("c.avi", 4.0, true, true, 160, 120);
  write_entries({{"/x/a.avi", "10000000"}, {"/x/b.avi", "20000000"}, {"/y/c.avi", "30000000"}});
  Player player;
  load_entries(player, 3);
  Answers answers;
  answers.Then([] {
    EXPECT_TRUE(Form10->CheckBox1->Checked());  // mirrors "Auto Resume"
    EXPECT_EQ(Form10->Caption(), "ZOL Player Auto Resume Playback");
    answer(true);
  });
  player.OpenFiles({clip});
  EXPECT_NEAR(position(player), 3.0, 0.4);

  // From the beginning, and no more offers: "Auto Resume" is cleared.
  answers.Then([] { answer(false, false); });
  player.OpenFiles({clip});
  EXPECT_NEAR(position(player), 0, 0.4);
  EXPECT_FALSE(player->AutoResume1->Checked());
  // The radio buttons keep their state for the next showing.
  EXPECT_TRUE(Form10->RadioButton2->isChecked());
  player.OpenFiles({clip});
  EXPECT_EQ(answers.shown, 2);
  EXPECT_EQ(answers.stuck, 0);
}

TEST(AutoResume, ASecondQuestionEndsTheFirst) {
  QStringList files;
  for (const char* name : {"one.avi", "two.avi"})
    files << TempClip(name, 4.0, true, true, 160, 120);
  write_entries({{files[0], "10000000"}, {files[1], "25000000"}});
  Player player;
  load_entries(player, 2);
  Answers answers;
  // The question for one.avi is left waiting: Next plays two.avi, which asks too.
  answers.Then([&] { player->SpeedButton7->Click(); });
  answers.Then([] { answer(true); });
  player.OpenFiles({files[1], files[0]});  // the list: one, two
  EXPECT_EQ(answers.shown, 2);
  EXPECT_EQ(answers.stuck, 0);
  EXPECT_EQ(player->CurrentFile, files[1]);
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_EQ(player->FilterGraph1->FileName(), files[1]);
  EXPECT_NEAR(position(player), 2.5, 0.4);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
  EXPECT_FALSE(Form10->isVisible());

  // A question left waiting while a file without an entry plays ends too,
  // and its answer does not seek the new file.
  const QString other = TempClip("other.avi", 4.0, true, true, 160, 120);
  answers.Then([&] { player.OpenFiles({other}); });
  player.OpenFiles({files[0]});
  EXPECT_EQ(answers.stuck, 0);
  EXPECT_EQ(player->CurrentFile, other);
  EXPECT_LT(position(player), 0.5);
  EXPECT_FALSE(Form10->isVisible());
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
}

TEST(AutoResume, ClosedByTheWindowManagerPlaysFromTheStart) {
  const QString clip = TempClip("film.avi", 4.0, true, true, 160, 120);
  write_entries({{clip, "25000000"}});
  Player player;
  load_entries(player, 1);
  Answers answers;
  answers.Then([] { Form10->close(); });
  player.OpenFiles({clip});
  EXPECT_EQ(answers.shown, 1);
  EXPECT_EQ(answers.stuck, 0);
  EXPECT_FALSE(Form10->isVisible());
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
  EXPECT_LT(position(player), 0.5);
  EXPECT_TRUE(player->AutoResume1->Checked());
}

// Ends the program's message loops: leave it in a case of its own.
TEST(AutoResume, QuittingEndsTheQuestion) {
  const QString clip = TempClip("film.avi", 4.0, true, true, 160, 120);
  write_entries({{clip, "25000000"}});
  Player player;
  load_entries(player, 1);
  // Quit as soon as the question shows (or give up after a while).
  bool quit = false;
  QTimer poll;
  int polls = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Form10->isVisible() || ++polls > 500) {
      poll.stop();
      quit = Form10->isVisible();
      vcl::Application()->Terminate();
    }
  });
  poll.start(20);
  player.OpenFiles({clip});
  EXPECT_TRUE(quit);
  EXPECT_FALSE(Form10->isVisible());
}

TEST(RecentFiles, TheNewestFourInTheFileMenu) {
  std::vector<Entry> entries;
  for (int i = 1; i <= 6; ++i)
    entries.push_back({TempClip(QString("f%1.avi").arg(i), 2.0, true, true, 160, 120), "0"});
  write_entries(entries);
  Player player;
  load_entries(player, 6);
  vcl::TMenuItem* file = player->File2;
  ASSERT_EQ(file->Count(), 5);
  EXPECT_EQ(file->Items(0), player->Open1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(file->Items(k + 1)->Caption(), entries[5 - k].path);
    EXPECT_EQ(file->Items(k + 1)->Tag, 6 - k);
  }
  EXPECT_EQ(player->LastPlayedFile, entries[5].path);

  player->AutoResume1->SetChecked(false);
  player.OpenFiles({entries[0].path});
  player.Select(file->Items(2));  // entry 5
  EXPECT_EQ(player.Playlist(), (QStringList{"f1.avi", "f5.avi"}));
  EXPECT_EQ(player->CurrentFile, entries[4].path);
  EXPECT_EQ(player->CurrentItem->name, "f5.avi");
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 1);
  EXPECT_TRUE(player.WaitPlaying());

  // A file that has gone since.
  QFile::remove(entries[3].path);
  Dialogs().Clear();
  player.Select(file->Items(3));
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text, entries[3].path + " could not be located.");
  EXPECT_EQ(player.Playlist(), (QStringList{"f1.avi", "f5.avi"}));
  EXPECT_EQ(player->CurrentFile, entries[4].path);
}

TEST(RecentFiles, APathWithAnAmpersand) {
  QDir().mkpath(TempDir() + "Tom & Jerry");
  const QString clip = TempClip("Tom & Jerry/Cat && Mouse.avi", 2.0, true, true, 160, 120);
  ASSERT_FALSE(clip.isEmpty());
  write_entries({{clip, "0"}});
  Player player;
  load_entries(player, 1);
  ASSERT_EQ(player->File2->Count(), 2);
  vcl::TMenuItem* item = player->File2->Items(1);
  EXPECT_EQ(item->Caption(), QString(clip).replace("&", "&&"));
  player->AutoResume1->SetChecked(false);
  Dialogs().Clear();
  player.Select(item);
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_EQ(player->CurrentFile, clip);
  EXPECT_EQ(player.Playlist(), QStringList{"Cat && Mouse.avi"});
  EXPECT_TRUE(player.WaitPlaying());
}

TEST(RecentFiles, NoEntriesNoItems) {
  Player player;
  EXPECT_EQ(player->File2->Count(), 1);
  EXPECT_TRUE(player->LastPlayedFile.isEmpty());
}

TEST(AutoResume, SavedAtExitAndOfferedAtTheNextStart) {
  const QString film = make_long_wav(TempDir() + "film.wav", 2100);
  const QString other = make_long_wav(TempDir() + "other.wav", 2100);
  QDir().mkpath(TempDir() + "copy");
  ASSERT_TRUE(QFile::copy(film, TempDir() + "copy/film.wav"));
  auto value = [](const QString& name) {
    QString text;
    FetchRegString(HKEY_CURRENT_USER, kKey + name, text);
    return text;
  };
  auto run_and_exit = [&](const QString& file, int resume_answers, double at_seconds) {
    Player player;
    Answers answers;
    for (int i = 0; i < resume_answers; ++i) answers.Then([] { answer(true); });
    player.OpenFiles({file});
    EXPECT_EQ(answers.shown, resume_answers);
    player->FilterGraph1->SetCurrentPosition(int64_t(at_seconds * kSecond));
    player->Exit1Click(nullptr);
    return answers.shown;
  };

  run_and_exit(film, 0, 720);  // minute 12 of 35
  EXPECT_EQ(value("Names\\1"), film);
  EXPECT_NEAR(value("Positions\\1").toLongLong() / double(kSecond), 720, 1);

  // The same name in another folder is offered the stored position; the
  // entry is updated in place.
  {
    Player player;
    EXPECT_EQ(player->ResumeCount, 1);
    ASSERT_EQ(player->File2->Count(), 2);
    EXPECT_EQ(player->File2->Items(1)->Caption(), film);
    Answers answers;
    answers.Then([] { answer(true); });
    player.OpenFiles({TempDir() + "copy/film.wav"});
    EXPECT_EQ(answers.shown, 1);
    EXPECT_NEAR(position(player), 720, 1);
    player->FilterGraph1->SetCurrentPosition(int64_t(900) * kSecond);
    player->Exit1Click(nullptr);
  }
  EXPECT_EQ(value("Names\\1"), film);
  EXPECT_NEAR(value("Positions\\1").toLongLong() / double(kSecond), 900, 1);
  EXPECT_TRUE(value("Names\\2").isEmpty());

  // Another name becomes entry 2, the newest in the menu.
  run_and_exit(other, 0, 60);
  EXPECT_EQ(value("Names\\2"), other);
  Player player;
  EXPECT_EQ(player->ResumeCount, 2);
  ASSERT_EQ(player->File2->Count(), 3);
  EXPECT_EQ(player->File2->Items(1)->Caption(), other);
  EXPECT_EQ(player->File2->Items(2)->Caption(), film);
  EXPECT_EQ(player->LastPlayedFile, other);
}

// A load that stops after the entries' count leaves the settings unloaded:
// the exit forgets the old entries, so the film played now is saved as a new
// first entry the next start reads, not into an old one beyond the count.
TEST(AutoResume, ExitAfterAStoppedLoadSavesAsTheFirstNewEntry) {
  const QString film = make_long_wav(TempDir() + "film.wav", 2100);
  write_entries({{TempDir() + "elsewhere.wav", "100000000"}, {film, "200000000"}});
  {
    registry::TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    ASSERT_TRUE(reg.DeleteValue("VALUE23"));  // read after the count
  }
  {
    Player player;
    ASSERT_TRUE(player->SettingsNotLoaded);
    ASSERT_EQ(player->ResumeCount, 2);
    player->AutoResume1->SetChecked(false);  // no question in between
    player.OpenFiles({film});
    ASSERT_TRUE(player.WaitPlaying());
    player->FilterGraph1->SetCurrentPosition(int64_t(600) * kSecond);
    player->Exit1Click(nullptr);
  }
  QString name, stored;
  FetchRegString(HKEY_CURRENT_USER, kKey + "Names\\1", name);
  FetchRegString(HKEY_CURRENT_USER, kKey + "Positions\\1", stored);
  EXPECT_EQ(name, film);
  EXPECT_NEAR(stored.toLongLong() / double(kSecond), 600, 1);
  Player player;
  EXPECT_EQ(player->ResumeCount, 1);
  EXPECT_EQ(player->LastPlayedFile, film);
}
