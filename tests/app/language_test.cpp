// Interface languages: the built-in pack written at start, the Language
// menu, the selector's reading of lang.pak, and the dialog texts.
#include "app/language.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/exe_files.h"
#include "app/scheduler_form.h"
#include "capture/broadcast_options_form.h"
#include "capture/capture_view_form.h"
#include "capture/channel_setup_form.h"
#include "capture/recording_options_form.h"
#include "playback/auto_resume_form.h"
#include "playback/color_control_form.h"
#include "playback/open_url_form.h"
#include "playback/playlist_editor_form.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// Puts language packs on disk, starts players against them and checks the menu captions, hints and
// dialog texts that result. A pack opens with a header of names, which fill the Language menu at
// start; choosing one reads the section under its # heading, whose lines go by number to fixed
// texts. Texts that a shorter section does not reach keep what the language before gave them, so
// the order of choices matters. Packs, saved settings and folder overrides outlive a player, so
// the fixture resets them around each test.
QString pack_path() { return ExeDir() + kLanguagePackFile; }

// The captions come in menu order. The program's own English is first and is there even without a
// pack.
QStringList language_menu(TForm1* form) {
  QStringList captions;
  for (int i = 0; i < form->Language1->Count(); ++i)
    captions << form->Language1->Items(i)->Caption();
  return captions;
}

// Gives the first match, so where a pack lists English too, this finds the built-in item. With no
// match the test is marked failed and English1 is returned, which spares the callers a null
// pointer.
vcl::TMenuItem* language_item(TForm1* form, const QString& caption) {
  for (int i = 0; i < form->Language1->Count(); ++i)
    if (form->Language1->Items(i)->Caption() == caption) return form->Language1->Items(i);
  ADD_FAILURE() << "no language item " << caption.toStdString();
  return form->English1;
}

// A pack of one language: its header, then the section's lines as given.
QByteArray pack(const QByteArray& header, const QString& name, const QList<QByteArray>& lines) {
  // The header must bring its own line ends, or the # heading would run on from the last name
  // instead of starting a line.
  QByteArray text = header;
  text += "#" + name.toUtf8() + "\r\n";
  for (const QByteArray& line : lines) text += line + "\r\n";
  return text;
}

// `count` lines "<prefix> n", n counting from 1.
QList<QByteArray> numbered(const QByteArray& prefix, int count) {
  // Each text names its own line, so a caption such as "text 109" tells which line reached it. The
  // list counts from 0 and the pack from 1: line n is lines[n - 1].
  QList<QByteArray> lines;
  for (int i = 1; i <= count; ++i) lines << prefix + " " + QByteArray::number(i);
  return lines;
}

// Saves the settings with this language, as an exit does.
void save_language(const QString& name, bool use_pack = true) {
  // Started with "-", the player leaves no pack behind; the case without lang.pak relies on that
  // when it finds no file afterwards.
  Player player({"-"});
  player->LanguageName = name;
  player->Uselangpak1->SetChecked(use_pack);
  player->Exit1Click(nullptr);
  // Dialogs recorded during this run would otherwise count in the caller's checks of
  // ErrorsShown().
  Dialogs().Clear();
}

// SetUp removes what an earlier test may have left on disk: a pack found at start is kept and not
// rewritten, so a leftover would change the menu. TearDown undoes the two folder overrides, also
// after a failed ASSERT, so that they do not reach the next test.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    QFile::remove(pack_path());
    QFile::remove(ExeDir() + kAutorunFile);
    QDir(DataFolder()).removeRecursively();
    Dialogs().Clear();
  }
  void TearDown() override {
    SetExeDirWritable(std::nullopt);
    SetDataFolder(TempDir() + "../data");
  }
};

// The menu is the program's English followed by the names in the pack's header. The second player
// starts with the edited pack in place, and its menu shows that the file is used as it stands.
TEST_F(LanguageTest, FirstStartWritesTheBuiltInPackAndListsItsLanguages) {
  Player player;
  EXPECT_EQ(ReadFile(pack_path()), BuiltInLanguagePack());
  EXPECT_EQ(language_menu(player.Main()),
            (QStringList{"English", "Romanian", "Spanish", "Russian"}));
  // An edited pack is never written over.
  WriteFile(pack_path(), "Klingon\r\n#Klingon\r\n");
  Player again;
  EXPECT_EQ(ReadFile(pack_path()), "Klingon\r\n#Klingon\r\n");
  EXPECT_EQ(language_menu(again.Main()), (QStringList{"English", "Klingon"}));
}

// Goes through the languages in one player, so the rows depend on their order. Spanish and Russian
// come after Romanian and still show its playlist title, and Spanish shows its "Salvare în" too,
// because their own sections end before those lines. English comes last to show that it resets
// them all.
TEST_F(LanguageTest, EveryBuiltInLanguageChangesTheWindowAndTheDialogsAndEnglishComesBack) {
  const struct {
    const char* language;
    const char* capture;         // line 5
    const char* file;            // line 2
    const char* tv_hint;         // line 53
    const char* channel_name;    // line 105, a dialog's label
    const char* resume_title;    // line 83, a dialog's caption
    const char* video_button;    // line 92
    const char* save_to;         // line 136: Spanish stops before it
    const char* brightness;      // line 77
    const char* video_bitrate;   // line 98
    const char* url_title;       // line 88
    const char* playlist_title;  // line 166: Romanian's alone reaches it
    const char* tasks;           // line 174: no built-in pack reaches it
  } cases[] = {
      {"Romanian", "Mod TV", "Fişier", "Mod TV", "Numele canalului",
       "ZOL Player Reluare automată a redării", "Setări video", "Salvare în", "Luminozitate",
       "rată de biţi video (kbiţi/sec)", "ZOL Player Deschidere de la o adresă URL",
       "ZOL Player Editor de liste de redare", "Scheduled Tasks"},
      {"Spanish", "Modo TV", "Archivo", "Modo TV", "Nombre del canal",
       "ZOL Player Reanudación automática", "Ajustes de vídeo", "Salvare în", "Brillo",
       "tasa de bits de vídeo (kbits/s)", "ZOL Player Abrir desde URL",
       "ZOL Player Editor de liste de redare", "Scheduled Tasks"},
      {"Russian", "Режим ТВ", "Файл", "Режим ТВ", "Название канала",
       "ZOL Player Автовозобновление воспроизведения", "Настройки видео", "Сохранить в", "Яркость",
       "битрейт видео (кбит/с)", "ZOL Player Открыть по адресу URL",
       "ZOL Player Editor de liste de redare", "Scheduled Tasks"},
      {"English", "TV Mode", "File", "TV Mode", "Channel Name", "ZOL Player Auto Resume Playback",
       "Video Settings", "Save to", "Brightness", "video bitrate (kbits/sec)",
       "ZOL Player Open From URL", "ZOL Player Playlist Editor", "Scheduled Tasks"},
  };
  // One player for all the rows: the Romanian texts expected in the later rows are what the first
  // choice left in it.
  Player player;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    player.Select(language_item(player.Main(), c.language));
    EXPECT_EQ(player->LanguageName, c.language);
    EXPECT_EQ(player->Capture1->Caption(), QString::fromUtf8(c.capture));
    EXPECT_EQ(player->File2->Caption(), QString::fromUtf8(c.file));
    EXPECT_EQ(player->SpeedButton16->Hint(), QString::fromUtf8(c.tv_hint));
    // A dialog takes over the language's texts when it is shown, so each one is opened after the
    // choice and hidden again for the next row.
    Form9->Show();
    EXPECT_EQ(Form9->LabeledEdit1->EditLabel()->text(), QString::fromUtf8(c.channel_name));
    Form9->Hide();
    Form10->Show();
    EXPECT_EQ(Form10->Caption(), QString::fromUtf8(c.resume_title));
    Form10->Hide();
    Form6->Show();
    EXPECT_EQ(Form6->Button2->text(), QString::fromUtf8(c.video_button));
    Form6->Hide();
    Form13->Show();
    EXPECT_EQ(Form13->GroupBox2->title(), QString::fromUtf8(c.save_to));
    Form13->Hide();
    Form8->Show();
    EXPECT_EQ(Form8->LabeledEdit1->EditLabel()->text(), QString::fromUtf8(c.video_bitrate));
    Form8->Hide();
    ColorControlForm->Show();
    EXPECT_EQ(ColorControlForm->Label1->text(), QString::fromUtf8(c.brightness));
    ColorControlForm->Hide();
    Form4->Show();
    EXPECT_EQ(Form4->Caption(), QString::fromUtf8(c.url_title));
    Form4->Hide();
    Form16->Show();
    EXPECT_EQ(Form16->Caption(), QString::fromUtf8(c.playlist_title));
    Form16->Hide();
    Form17->Show();
    EXPECT_EQ(Form17->GroupBox1->title(), QString::fromUtf8(c.tasks));
    Form17->Hide();
  }
  // English is the selector's own: the layout's caption gives way to it.
  EXPECT_EQ(player->CaptureView1->Caption(), "Video Options");
  EXPECT_EQ(player->ShowOSD1->Caption(), "Time Settings");
  EXPECT_EQ(player->Label3->Hint(), "Use the slider on the left to adjust the volume");
}

TEST_F(LanguageTest, ShorterSectionsLeaveTheLaterLinesToTheLanguageBefore) {
  Player player;
  player.Select(language_item(player.Main(), "Romanian"));
  player.Select(language_item(player.Main(), "Spanish"));
  EXPECT_EQ(player->LanguageName, "Spanish");
  EXPECT_EQ(player->File1->Caption(), "Fuentes");             // line 1
  EXPECT_EQ(LangChSetupAccurate, "Resultados más precisos");  // line 132
  EXPECT_EQ(player->Broadcast2->Caption(), "Difuzare");       // line 133, Romanian
  EXPECT_EQ(player->SpeedButton10->Hint(), "Mod FM");         // line 167, Romanian
  EXPECT_EQ(player->RememberWindowPosition1->Caption(), "Remember Window Position");  // 168
  EXPECT_EQ(LangChSetupFineTuning, "Fine Tuning");                                    // line 185
  // Lines no pack reaches.
  EXPECT_EQ(player->English1->Caption(), "English");
  EXPECT_EQ(player->Label1->Hint(), "Use the slider on the left to digitally zoom");
}

TEST_F(LanguageTest, PacksAreReadLineByLineAsTheyAreWritten) {
  QList<QByteArray> lines = numbered("text", 150);
  lines[99] = "[END]";  // line 100: a text like any other
  lines[20] = "line 21";
  lines[70] = "line 71";
  lines[51] = "caf\xC3\xA9";  // UTF-8 from today's editors
  lines[52] = "\xEE\xF2";     // no UTF-8: the language's code page
  QByteArray text = pack("English\r\nromanian\r\nMine\r\nRussian\r\n\r\n", "Mine", lines);
  text += "#Russian \r\n[END]\r\n#Russian \r\nnot this one\r\n#English\r\nnever read\r\n";
  WriteFile(pack_path(), text);

  Player player;
  EXPECT_EQ(language_menu(player.Main()),
            (QStringList{"English", "English", "romanian", "Mine", "Russian"}));
  player.Select(language_item(player.Main(), "Mine"));
  EXPECT_EQ(player->LanguageName, "Mine");
  EXPECT_EQ(player->File1->Caption(), "text 1");
  EXPECT_EQ(player->View2->Caption(), "text 109");
  EXPECT_EQ(LangBcastTotalBitrate, "[END]");          // line 100
  EXPECT_EQ(player->ShowOSD1->Caption(), "line 71");  // lines 21 and 71
  EXPECT_EQ(player->SpeedButton9->Hint(), "café");    // line 52
  EXPECT_EQ(player->SpeedButton16->Hint(), "îò");     // line 53, Windows-1252
  EXPECT_EQ(player->Radio1->Caption(), "#Russian ");  // line 151: no heading, a text
  // Line 152 ends the section; the later lines keep their texts.
  EXPECT_EQ(player->ExportZOLPlayerSettings1->Caption(), "Export ZOL Player Settings");
  EXPECT_EQ(player->Scheduler1->Caption(), "Scheduler");  // line 169
  Form17->Show();
  EXPECT_EQ(Form17->Button5->text(), "Close");  // line 180
  Form17->Hide();

  // A name spelt otherwise, or a heading with a blank after it, finds nothing.
  for (const char* other : {"romanian", "Russian"}) {
    player.Select(language_item(player.Main(), other));
    EXPECT_EQ(player->LanguageName, "Mine");
    EXPECT_EQ(player->File1->Caption(), "text 1");
  }
  // A header's "English" is the built-in English.
  player.Select(player->Language1->Items(1));
  EXPECT_EQ(player->LanguageName, "English");
  EXPECT_EQ(player->File1->Caption(), "Sources");
}

// A section that ends before its last line, or runs into the next
// language's, is not applied: the menus keep their captions, at every start.
TEST_F(LanguageTest, ASectionCutShortIsNotApplied) {
  const struct {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"ends with the file", pack("Mine\r\n", "Mine", numbered("m", 100))},
      {"runs into the next section", pack("Mine\r\nOther\r\n", "Mine", numbered("m", 20)) +
                                         pack("", "Other", numbered("o", 131) << "[END]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRegistry();
    WriteFile(pack_path(), c.text);
    {
      Player player;
      Dialogs().Clear();
      player.Select(language_item(player.Main(), "Mine"));
      const auto errors = ErrorsShown();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_TRUE(errors[0].text.contains("Mine")) << errors[0].text.toStdString();
      EXPECT_EQ(player->LanguageName, "English");
      player->LanguageName = "Mine";  // as a pack that broke after it was chosen
      player->Exit1Click(nullptr);
    }
    Dialogs().Clear();
    Player again;
    EXPECT_TRUE(ErrorsShown().empty()) << "at start the reason goes to the debug log";
    EXPECT_TRUE(again.Log().join('\n').contains("Mine"));
    for (vcl::TMenuItem* item :
         {again->File1, again->View1, again->ools1, again->View2, again->Options1, again->Help1,
          again->Language1, again->Uselangpak1})
      EXPECT_FALSE(item->Caption().isEmpty()) << item->objectName().toStdString();
    // English, the built-in texts; the language stays chosen for a mended pack.
    EXPECT_EQ(again->File1->Caption(), "Sources");
    EXPECT_EQ(again->CaptureView1->Caption(), "Video Options");
    EXPECT_EQ(again->LanguageName, "Mine");
  }
}

// None of these byte strings is valid UTF-8, so the reader falls back to a code page, and the
// language's name decides which.
TEST_F(LanguageTest, EightBitTextsGoThroughTheirLanguagesCodePage) {
  const struct {
    const char* language;
    // A hex escape in C++ takes in all the hex digits after it. The Polish literal is split so
    // that the letter d does not become part of the escape before it.
    QByteArray bytes;
    const char* shown;
  } cases[] = {
      {"Romanian", "Set\xE3ri \xBA\xFE", "Setări şţ"},
      {"Russian", "\xD0\xE5\xE6\xE8\xEC \xA8", "Режим Ё"},
      {"Spanish", "Configuraci\xF3n \xBF", "Configuración ¿"},
      {"Polish",
       "\xA3\xF3"
       "d\x9F",
       "Łódź"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    QList<QByteArray> lines = numbered("t", 131);
    lines[7] = c.bytes;  // line 8: Settings
    lines << "[END]";
    WriteFile(pack_path(), pack(QByteArray(c.language) + "\r\n", c.language, lines));
    // The menu is filled from the pack at start, so each row needs a player of its own, made after
    // the pack is written.
    Player player;
    player.Select(language_item(player.Main(), c.language));
    EXPECT_EQ(player->View1->Caption(), QString::fromUtf8(c.shown));
  }
}

// The dialog texts outlive a player within the process, so the first block empties them after its
// exit. Without that, leftovers from earlier tests could hide a dialog that comes up blank.
TEST_F(LanguageTest, DialogsAreNeverBlankWithoutAPack) {
  // A pack language saved, and no pack at the next start (a file argument
  // keeps it from being written).
  {
    Player first({"-"});
    first->LanguageName = "Romanian";
    first->Exit1Click(nullptr);
    // As a new process has them.
    for (const LanguageLine& line : LanguageLines())
      if (line.target && std::holds_alternative<field::String>(*line.target))
        std::get<field::String>(*line.target).ref(*first.Main()) = QString();
  }
  QFile::remove(pack_path());
  Player player({TempDir() + "missing.avi"});
  EXPECT_FALSE(QFile::exists(pack_path()));
  EXPECT_EQ(language_menu(player.Main()), QStringList{"English"});
  // The saved name is kept although there is no pack to read it from; the dialogs below show
  // English meanwhile.
  EXPECT_EQ(player->LanguageName, "Romanian");
  Form9->Show();
  EXPECT_EQ(Form9->Caption(), "ZOL Player Channel Setup");
  EXPECT_EQ(Form9->Label5->text(), "Fine Tuning");
  Form9->Hide();
  // A dialog open while the language changes keeps its texts until shown again.
  Form10->Show();
  player.Select(player->English1);
  WriteFile(pack_path(), BuiltInLanguagePack());
  // The menu was filled when there was no pack, so the item is added by hand with the selector as
  // its handler. The selector reads the file at the moment of choice, so the pack has to be
  // written before the item is selected.
  auto* spanish = new vcl::TMenuItem(player.Main(), "Spanish");
  spanish->OnClick = [&](vcl::TObject* s) { player->languageselector(s); };
  player->Language1->Add(spanish);
  player.Select(spanish);
  EXPECT_EQ(Form10->Caption(), "ZOL Player Auto Resume Playback");
  Form10->Hide();
  Form10->Show();
  EXPECT_EQ(Form10->Caption(), "ZOL Player Reanudación automática");
  Form10->Hide();
}

TEST_F(LanguageTest, WithoutUseLangPakNothingIsWrittenOrRead) {
  // Spanish is saved together with the pack switched off, so the next start has a language to
  // restore and must go back to English.
  save_language("Spanish", false);
  Player player;
  EXPECT_FALSE(QFile::exists(pack_path()));
  EXPECT_EQ(language_menu(player.Main()), QStringList{"English"});
  EXPECT_EQ(player->LanguageName, "English");
  EXPECT_EQ(player->File1->Caption(), "Sources");
}

TEST_F(LanguageTest, APackThatCannotBeWrittenIsLoggedAndStartUpGoesOn) {
  // Neither the executable's folder nor the data folder can take the file.
  WriteFile(TempDir() + "plain-file", "x");
  SetExeDirWritable(false);
  // The path leads through a plain file, so no folder can be made there whatever rights the tests
  // run with.
  SetDataFolder(TempDir() + "plain-file/zolplayer");
  Player player;
  EXPECT_TRUE(ErrorsShown().empty());
  EXPECT_TRUE(player.Log().join('\n').contains("lang.pak could not be written"));
  EXPECT_TRUE(player.Log().contains("initialization complete, standing by"));
  EXPECT_EQ(language_menu(player.Main()), QStringList{"English"});
}

TEST_F(LanguageTest, APackThatCannotBeReadIsShownWhenChosenAndLoggedAtStart) {
  save_language("Spanish");
  QFile::remove(pack_path());
  // A folder with the pack's name passes for an existing pack, so no new one is written, but it
  // cannot be opened as a file. The saved Spanish makes the player try to read it at start.
  QDir().mkpath(pack_path());  // there, but no file to read
  {
    Player player;
    EXPECT_TRUE(ErrorsShown().empty());
    EXPECT_TRUE(player.Log().join('\n').contains("lang.pak could not be read"));
    EXPECT_TRUE(player.Log().contains("initialization complete, standing by"));
    auto* spanish = new vcl::TMenuItem(player.Main(), "Spanish");
    spanish->OnClick = [&](vcl::TObject* s) { player->languageselector(s); };
    player->Language1->Add(spanish);
    player.Select(spanish);
    // The same failure that was only logged at start gives one message here, and the window keeps
    // its English captions.
    EXPECT_EQ(ErrorsShown().size(), 1u);
    EXPECT_EQ(player->File1->Caption(), "Sources");
  }
  // SetUp removes the pack with QFile::remove, which does not delete a folder, so this one would
  // stay in the way of the tests that follow.
  QDir(pack_path()).removeRecursively();
}

TEST_F(LanguageTest, AReadOnlyProgramFolderKeepsThePackInTheDataFolder) {
  SetExeDirWritable(false);
  {
    Player player;
    EXPECT_FALSE(QFile::exists(pack_path()));
    EXPECT_EQ(ReadFile(DataFolder() + kLanguagePackFile), BuiltInLanguagePack());
    EXPECT_EQ(language_menu(player.Main()).size(), 4);
    player.Select(language_item(player.Main(), "Russian"));
    // The choice reads the pack in the data folder too, not just the start.
    EXPECT_EQ(player->File2->Caption(), "Файл");
  }
  // A pack beside the executable is read first.
  WriteFile(pack_path(), "Beside\r\n#Beside\r\n");
  // The data folder still holds the built-in pack from the first player, so a menu with Beside
  // alone shows which of the two is preferred. The program folder still counts as read-only, which
  // does not stop reading from it.
  Player player;
  EXPECT_EQ(language_menu(player.Main()), (QStringList{"English", "Beside"}));
}

}  // namespace
