#include "app/program.h"

#include <gst/gst.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QImageReader>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/about_box.h"
#include "app/autorun_maker_form.h"
#include "app/main_form.h"
#include "app/new_version_form.h"
#include "app/scheduler_form.h"
#include "app/settings_session_end.h"
#include "app/shortcuts_form.h"
#include "capture/advanced_settings_form.h"
#include "capture/audio_setup_form.h"
#include "capture/broadcast_options_form.h"
#include "capture/capture_view_form.h"
#include "capture/channel_setup_form.h"
#include "capture/fm_station_form.h"
#include "capture/recording_options_form.h"
#include "platform/backends.h"
#include "platform/dshow/filtergraph.h"
#include "platform/vcl/application.h"
#include "playback/auto_resume_form.h"
#include "playback/color_control_form.h"
#include "playback/file_properties_form.h"
#include "playback/open_url_form.h"
#include "playback/playlist_editor_form.h"
#include "playback/timeline_form.h"
#include "playback/title_selection_form.h"

namespace {

QStringList& arguments() {
  static QStringList args;
  return args;
}

QStringList& created() {
  static QStringList names;
  return names;
}

std::function<void(int)>& end_hook() {
  static std::function<void(int)> hook;
  return hook;
}

// Creates one form: its constructor, then its creation handler, whose errors
// are shown without stopping start-up.
template <class F>
void create_form(F*& instance) {
  instance = new F();
  created() << instance->objectName();
  vcl::SafeCall([&] { instance->FormCreate(instance); });
}

// One form of the program: made in the table's order, destroyed in reverse.
struct FormRow {
  void (*create)();
  void (*destroy)();
};

// `shown`: visible by layout, so its show handler runs before the next form exists.
template <auto& instance, bool shown = false>
constexpr FormRow form() {
  return {[] {
            create_form(instance);
            if constexpr (shown) instance->Show();
          },
          [] {
            delete instance;
            instance = nullptr;
          }};
}

constexpr FormRow kForms[] = {
    form<Form1, true>(), form<ColorControlForm>(),
    form<Form2>(),       form<AboutBox>(),
    form<Form14>(),      form<Form4>(),
    form<Form6>(),       form<Form8>(),
    form<Form13>(),      form<Form9>(),
    form<Form10>(),      form<Form5>(),
    form<Form7>(),       form<Form11>(),
    form<Form12>(),      form<Form15>(),
    form<Form16>(),      form<Form17>(),
    form<Form18>(),      form<Form20>(),
};

}  // namespace

// GStreamer's own options are taken off the command line before Qt reads it.
static bool gst_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gst", 5) == 0 || std::strcmp(argv[i], "--help-gst") == 0)
      return true;
  return false;
}

// Qt takes the variable out of the environment as it starts. Set again, it is
// the last entry, and taking it out moves no other entry under GStreamer's
// reads on its own thread.
static void last_in_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return;
  const std::string kept = value;
  ::unsetenv(name);
  ::setenv(name, kept.c_str(), 1);
}

// What GLib calls the program (sound servers show it), as GStreamer's option
// parsing would have named it.
static QByteArray program_name(const char* argv0) {
  const char* slash = argv0 ? std::strrchr(argv0, '/') : nullptr;
  return slash ? QByteArray(slash + 1) : QByteArray(argv0 ? argv0 : "zolplayer");
}

static void init_resources() { Q_INIT_RESOURCE(resources); }

void SetProgramArguments(const QStringList& args) { arguments() = args; }

QString ProgramArgument(int index) {
  return index >= 0 && index < arguments().size() ? arguments()[index] : QString();
}

QStringList CreatedForms() { return created(); }

void CreateForms(const std::function<void()>& before_start) {
  dshow::ProvideEarlyWindow();
  init_resources();
  vcl::Application()->SetTitle("ZOL Player");
  // The exit path is the only way out: no window closing ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  created().clear();
  // The file named on the command line prerolls while the forms are made.
  // Qt loads its picture plug-ins first, as loading a library waits for any
  // other thread's.
  if (!ProgramArgument(1).isEmpty()) {
    QImageReader::supportedImageFormats();
    dshow::PrerollEarly(ProgramArgument(1));
    dshow::ProvideEarlyWindow();
  }
  for (const FormRow& row : kForms) row.create();
  if (before_start) before_start();
  // The mode of the last run needs every form.
  vcl::SafeCall([] { Form9->EnterRememberedMode(); });
  vcl::SafeCall([] { Form1->StartStuff(); });
  dshow::DropEarlyPreroll();
}

void DestroyForms() {
  for (auto row = std::rbegin(kForms); row != std::rend(kForms); ++row) row->destroy();
}

void SetEndProcessHook(std::function<void(int)> hook) { end_hook() = std::move(hook); }

static std::function<void()>& last_step() {
  static std::function<void()> step;
  return step;
}

void BeforeEndProcess(std::function<void()> step) { last_step() = std::move(step); }

void EndProcess(int code) {
  if (auto step = std::exchange(last_step(), {})) step();
  if (end_hook()) {
    end_hook()(code);
    return;
  }
  std::fflush(nullptr);
  ::_exit(code);
}

int RunProgram(int argc, char** argv) {
  // The backends come from the environment alone, so the file named on the
  // command line can start prerolling before Qt starts.
  platform::SelectBackends();
  if (gst_options(argc, argv))
    gst_init(&argc, &argv);  // they come off the command line before Qt reads it
  else
    g_set_prgname(program_name(argv[0]).constData());
  last_in_environment("DESKTOP_STARTUP_ID");
  // GStreamer starts, and the file starts prerolling, while Qt starts.
  std::thread media([file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString()] {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    if (!file.isEmpty()) dshow::PrerollEarly(file);
  });
  QApplication app(argc, argv);
  // Qt's plug-ins and the accessibility bridge's thread come in now, while the
  // preroll is still finding the file's type: once another thread loads a
  // decoder library, loading one or starting a thread waits for it.
  QAccessible::isActive();
  QImageReader::supportedImageFormats();
  media.join();
  SetProgramArguments(QCoreApplication::arguments());
  // Logging off or a termination signal leaves through the normal exit path,
  // also when it comes during start-up: then once the message loop runs.
  InstallSessionEndHandler([] {
    if (Form1) Form1->Exit1Click(Form1);
  });
  HoldSessionEnd(true);
  CreateForms();
  QTimer::singleShot(0, [] { HoldSessionEnd(false); });
  return vcl::Application()->Run();
}
