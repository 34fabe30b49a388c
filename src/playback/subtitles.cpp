// Subtitles: the subtitle filter's commands in both menus.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/ssa_cues.h"
#include "platform/dshow/subtitle_filter.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/exe_dir.h"

namespace {

// Every subtitle filter of the active graph takes the call; true when one did.
bool each_vobsub(dshow::TFilterGraph* graph,
                 const std::function<void(dshow::IDirectVobSub*)>& call) {
  if (!graph || !graph->Active()) return false;
  bool taken = false;
  for (dshow::TGraphComponent* component : graph->Components()) {
    if (auto* vobsub = dynamic_cast<dshow::IDirectVobSub*>(component)) {
      call(vobsub);
      taken = true;
    }
  }
  return taken;
}

// A subtitle file is a few hundred kilobytes at most; its head tells its format.
constexpr qint64 kSubtitleHead = 64 * 1024;

// Why the file cannot be shown as subtitles; empty when it can.
QString subtitle_problem(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    return "The subtitle file " + path + " cannot be read.";
  const QByteArray head = file.read(kSubtitleHead);
  if (dshow::SubtitleFormat(head, QFileInfo(path).suffix()).isEmpty())
    return "The file " + path + " is not a subtitle file that can be shown.";
  if (dshow::IsSubStation(head)) {
    const QString why =
        file.size() > dshow::kMaxSubtitleFile
            ? QString("it is larger than %1 MiB").arg(dshow::kMaxSubtitleFile >> 20)
            : dshow::ParseSubStation(dshow::SubtitleText(head + file.readAll())).error;
    if (!why.isEmpty()) return "The subtitle file " + path + " cannot be shown: " + why + ".";
  }
  return {};
}

// The kinds of subtitle file looked for beside a video, in this order.
constexpr const char* kBesideSuffixes[] = {"srt", "sub", "ssa", "ass", "smi", "txt"};

// A subtitle file named like the video, beside it, that can be shown.
QString subtitle_beside(const QString& video) {
  const QFileInfo info(video);
  if (!info.isFile()) return {};
  const QString base = info.completeBaseName();
  const QStringList names = info.dir().entryList(QDir::Files);
  for (const char* suffix : kBesideSuffixes)
    for (const QString& name : names) {
      const QFileInfo candidate(info.dir().filePath(name));
      if (candidate.completeBaseName() == base &&
          candidate.suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0 &&
          subtitle_problem(candidate.filePath()).isEmpty())
        return candidate.filePath();
    }
  return {};
}

}  // namespace

bool VobSubHide(dshow::TFilterGraph*& graph) {
  return each_vobsub(graph, [](dshow::IDirectVobSub* v) { v->put_HideSubtitles(true); });
}

bool VobSubShow(dshow::TFilterGraph*& graph) {
  return each_vobsub(graph, [](dshow::IDirectVobSub* v) { v->put_HideSubtitles(false); });
}

bool VobSubLoadFile(dshow::TFilterGraph*& graph, const QString& path) {
  return each_vobsub(graph, [&](dshow::IDirectVobSub* v) { v->put_FileName(path); });
}

void TForm1::BindSubtitles() {
  vobsubfilter = std::make_unique<dshow::TVobSubFilter>();
  OpenDialog2 = new vcl::TOpenDialog(this);
  On(ShowSubtitle1->OnClick, &TForm1::ShowSubtitle1Click);
  On(HideSubtitle1->OnClick, &TForm1::HideSubtitle1Click);
  On(BrowseforSubtitle1->OnClick, &TForm1::BrowseforSubtitle1Click);
  ShowSubtitle2->OnClick = [this](TObject* s) { ShowSubtitle1Click(s); };
  HideSubtitle2->OnClick = [this](TObject* s) { HideSubtitle1Click(s); };
  BrowseForSubtitle2->OnClick = [this](TObject* s) { BrowseforSubtitle1Click(s); };
}

void TForm1::ShowSubtitle1Click(TObject*) {
  if (!VobSubShow(FilterGraph1))
    vcl::ShowMessage(
        "Could not find Direct VobSub interface... Please download and run ZOL Player SubTitle "
        "Installation Utility. Refer to the Help menu for the link.");
}

void TForm1::HideSubtitle1Click(TObject*) {
  if (!VobSubHide(FilterGraph1))
    vcl::ShowMessage(
        "Could not find Direct VobSub interface... Please download and run ZOL Player Components "
        "Installer. Refer to the Help menu for the link.");
}

void TForm1::BrowseforSubtitle1Click(TObject*) {
  OpenDialog2->FileName.clear();
  OpenDialog2->Filter = "Subtitle Files|*.sub;*.srt;*.txt|All Files|*.*;";
  OpenDialog2->InitialDir =
      CurrentFile.isEmpty() ? win::ExeDir() : QFileInfo(CurrentFile).absolutePath();
  if (!OpenDialog2->Execute()) return;
  const QString path = OpenDialog2->FileName;

  // A file the parser cannot take is refused here, so playback goes on as it was.
  if (const QString problem = subtitle_problem(path); !problem.isEmpty()) {
    vcl::ShowMessage(problem);
    return;
  }
  AutoSubtitleVideo.clear();

  // playbin reads its subtitle input as it opens the file: the graph is
  // released and rebuilt around the filter, and the file goes on where it was.
  const bool loaded = VobSubLoadFile(FilterGraph1, path);
  togglecapture->SetChecked(true);
  togglecaptureClick(togglecapture);
  if (!loaded) {
    vobsubfilter->SetFilterGraph(FilterGraph1);
    VobSubLoadFile(FilterGraph1, path);
  }
  togglecapture->SetChecked(false);
  togglecaptureClick(togglecapture);
  if (!loaded && !VobSubLoadFile(FilterGraph1, path))
    vcl::ShowMessage(
        "Could not find Direct VobSub interface... Please download and run ZOL Player Components "
        "Installer. Refer to the Help menu for the link.");
}

void TForm1::LoadSubtitleBeside(const QString& video) {
  // A file chosen with Browse stays until the stream ends.
  if (vobsubfilter->FilterGraph() && AutoSubtitleVideo.isEmpty()) return;
  AutoSubtitleVideo.clear();
  vobsubfilter->SetFilterGraph(nullptr);
  // Nobody asked for it: one that cannot be shown is passed over in silence.
  const QString beside = subtitle_beside(video);
  if (beside.isEmpty()) return;
  if (auto* vobsub = dynamic_cast<dshow::IDirectVobSub*>(vobsubfilter.get()))
    vobsub->put_FileName(beside);
  vobsubfilter->SetFilterGraph(FilterGraph1);
  AutoSubtitleVideo = video;
}
