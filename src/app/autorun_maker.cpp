// The Autorun.inf Maker's command and the file it writes.
#include <QFileInfo>

#include "app/autorun_maker_form.h"
#include "app/exe_files.h"
#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/inifile.h"

void TForm1::BindAutorunMaker() { On(arun->OnClick, &TForm1::arunClick); }

// Checks that a file is playing, prepares the note that Form7 copies into its memo when shown, and
// opens that dialog. Nothing is written here; the dialog's button calls makeautorun2 for that.
void TForm1::arunClick(TObject*) {
  // A stream address, an empty first status panel or FM mode all fail the test, because the note
  // has to name a file that can be copied to the CD.
  const bool file_playing = FilterGraph1->Mode() == dshow::gmNormal && !CurrentFile.isEmpty() &&
                            !CurrentFile.contains("://") &&
                            !StatusBar1->Panels(0).Text().isEmpty() && !InFmMode();
  if (!file_playing) {
    vcl::ShowMessage("You must play a video file in order to make an autorun.inf file.");
    return;
  }
  const QFileInfo file(CurrentFile);
  // Only the last suffix is dropped: for movie.part1.avi the note asks for movie.part1.sub or
  // movie.part1.srt.
  const QString base = file.completeBaseName();
  AutorunInstructions = "Make a CD compilation with autorun.inf, zolplayer.exe and " +
                        file.fileName() +
                        ". Make sure you put them in the root folder of the CD. If you have a "
                        "subtitle file make sure its file name is " +
                        base + ".sub (or " + base + ".srt).";
  if (Form7) Form7->Show();
}

// Called from Form7's own button, so Form7 is used without a null test. Cancelling the save dialog
// returns before any key is written.
void TForm1::makeautorun2() {
  vcl::TSaveDialog dialog(this);
  dialog.FileName = kAutorunFile;
  dialog.Filter = "Inf Files (*.inf)|*.inf";
  dialog.InitialDir = QFileInfo(CurrentFile).absolutePath() + '/';
  if (!dialog.Execute()) return;
  vcl::TIniFile ini(dialog.FileName);
  auto flag = [](vcl::TCheckBox* box) { return QString(box->Checked() ? "1" : "0"); };
  // One ticked filter box is enough to set usezolcomp; CheckBox5 is a playback option and does not
  // count. With only CheckBox3 ticked, usezolcomp and realmedia are 1 and the other filter keys
  // are 0.
  const bool any_filter = Form7->CheckBox1->Checked() || Form7->CheckBox2->Checked() ||
                          Form7->CheckBox3->Checked() || Form7->CheckBox4->Checked();
  ini.WriteString("AutoRun", "open", "zolplayer.exe");
  ini.WriteString("PlayZOL", "file", QFileInfo(CurrentFile).fileName());
  ini.WriteString("AutoInstallFilters", "usezolcomp", any_filter ? "1" : "0");
  ini.WriteString("AutoInstallFilters", "vobsub", flag(Form7->CheckBox1));
  ini.WriteString("AutoInstallFilters", "ac3", flag(Form7->CheckBox2));
  ini.WriteString("AutoInstallFilters", "realmedia", flag(Form7->CheckBox3));
  ini.WriteString("AutoInstallFilters", "matroska", flag(Form7->CheckBox4));
  ini.WriteString("OtherOptions", "startfullscreen", flag(Form7->CheckBox5));
}
