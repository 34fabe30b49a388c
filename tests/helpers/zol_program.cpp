// The player as its entry runs it, for tests that start the real program:
//   zol_program <exe folder> [tv] [broadcast] [nomute] [-- program arguments]
// Uses the simulated mixer ("nomute": its line input has no mute control).
// "tv": once the message loop runs, picks the simulated TV card in the device
// menu and chooses Capture TV. "broadcast": picks the card and the simulated
// microphone and chooses Broadcast > From TV, its copy in <exe folder>.
// Writes what it sees to <exe folder>/seen.txt, one line per change:
// "box <caption>|<text>" for an open message box, "loop" once the message loop
// runs, "capture" once TV mode is on, "broadcast" once the stream is served.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/filtergraph.h"
#include "platform/vcl/menus.h"
#include "platform/win/exe_dir.h"
#include "platform/win/mixer.h"

namespace {

bool want_tv = false;
bool want_broadcast = false;
bool no_mute = false;

void note(const QString& line) {
  QFile f(win::ExeDir() + "seen.txt");
  if (f.open(QIODevice::Append)) f.write((line + '\n').toUtf8());
}

void watch() {
  win::UseSimulatedMixer();
  if (no_mute) win::SimMixer().SetFailure(win::MixerResult::NoControl);
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    static QString last_box;
    static bool in_loop = false, capture = false, broadcast = false;
    QString box;
    if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box = b->windowTitle() + '|' + b->text();
    if (box != last_box && !box.isEmpty()) note("box " + box);
    last_box = box;
    // Every form exists and one loop runs: the message loop (the start-up
    // actions of these runs wait in no loop of their own).
    if (!in_loop && CreatedForms().size() == 20 && QThread::currentThread()->loopLevel() == 1) {
      in_loop = true;
      note("loop");
      if (want_tv) {
        for (int i = 0; i < Form1->Devices->Count(); ++i)
          if (Form1->Devices->Items(i)->Caption().contains("Simulated TV Card"))
            Form1->Devices->Items(i)->Action()->trigger();
        Form1->Capture1->Action()->trigger();
      }
      if (want_broadcast) {
        for (int i = 0; i < Form1->Devices->Count(); ++i)
          if (Form1->Devices->Items(i)->Caption() == dshow::sim::kCardName)
            Form1->Devices->Items(i)->Action()->trigger();
        for (int i = 0; i < Form1->Devices2->Count(); ++i)
          if (Form1->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
            Form1->Devices2->Items(i)->Action()->trigger();
        Form1->ASFWriter1->SetFileName(win::ExeDir() + "broadcast.asf");
        // Later, so that this watch still notes the boxes it may show.
        QTimer::singleShot(0, qApp, [] { Form1->Broadcast1->Action()->trigger(); });
      }
    }
    if (!broadcast && Form1 && Form1->ASFWriter1->NetworkSinkOpen()) {
      broadcast = true;
      note("broadcast");
    }
    if (!capture && Form1 && Form1->FilterGraph1->Mode() == dshow::gmCapture) {
      capture = true;
      note("capture");
    }
  });
  timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  win::SetExeDir(QString::fromLocal8Bit(argv[1]));
  std::vector<char*> args{argv[0]};
  int i = 2;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (std::string(argv[i]) == "tv") want_tv = true;
    if (std::string(argv[i]) == "broadcast") want_broadcast = true;
    if (std::string(argv[i]) == "nomute") no_mute = true;
  }
  for (++i; i < argc; ++i) args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  return RunProgram(n, args.data());
}
