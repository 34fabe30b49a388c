// Recording: the codec lists, the Recording Options panel's opening, and
// the capture-to-file graph started by Play and ended by Stop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include "app/main_form.h"
#include "capture/capture_format.h"
#include "capture/recording_options_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/device.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/encoder.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"

using namespace dshow;

namespace {

// How long a started recording may take to write its first data.
constexpr int kFirstDataMs = 8000;

// Formats of the sound device as last read. RecAudioFormat is an index into this list, and
// ListBox5 shows it row for row, so the order must not be changed between the two.
std::vector<TAudioFormat> AudioCaptureFormats;

// This text is also the recording state: Recording() compares the status panel with it, so writing
// another text to panel 0 makes the form count as not recording.
const QString kRecordingStatus = "Recording...";

// The sound device's formats, once it is open in the graph.
std::vector<TAudioFormat> audio_formats(TFilterGraph* graph, TFilter* filter) {
  // Device() is reached through the concrete builder class, hence the cast. With no such builder,
  // no moniker or no device the result is an empty list.
  auto* builder = dynamic_cast<TCaptureGraphBuilder*>(graph->CaptureGraphBuilder());
  CaptureDevice* device = builder && filter->HasMoniker() ? builder->Device(filter) : nullptr;
  return device ? device->AudioFormats() : std::vector<TAudioFormat>{};
}

// These lists are not shown. They hold the codec and format names, from which Form13 copies its
// visible lists.
vcl::TListBox* hidden_list(QWidget* parent) {
  auto* list = new vcl::TListBox(parent);
  list->SetVisible(false);
  return list;
}

}  // namespace

void TForm1::BindRecording() {
  ListBox3 = hidden_list(this);
  ListBox4 = hidden_list(this);
  ListBox5 = hidden_list(this);
  On(RecordingOptions1->OnClick, &TForm1::RecordingOptions1Click);
  FilterGraph1->OnRecordingEnded = [this](HRESULT code) {
    vcl::SafeCall([&] { RecordingEnded(code); });
  };
}

void TForm1::RecordingOptions1Click(TObject*) {
  if (!VideoDeviceSelected || !AudioDeviceSelected) {
    vcl::MessageDlg("Please select the video and audio capture devices from the Settings menu.",
                    vcl::MsgIcon::Information, {vcl::MsgButton::OK});
    return;
  }
  // Has to run before the panel is shown or refilled, because Form13's FormShow copies the lists
  // that this fills.
  GetCompressorFilters();
  if (Form13->Visible()) {
    Form13->FormShow(Form13);  // the lists are rebuilt; the window stays where it is
    SetLeft(Left() + 129);
    return;
  }
  Form13->Show();
}

// Reads the codecs and the sound formats, and rebuilds the graph on the way, so whatever was
// playing is dropped. Both enumerators are kept as members: row i of a list is index i of its
// enumerator, which is how test1Click and CodecPropPage find the codec again.
void TForm1::GetCompressorFilters() {
  // 1, 2.
  ListBox3->Clear();
  ListBox4->Clear();
  ListBox5->Clear();
  AudioCompressorEnum = std::make_unique<TSysDevEnum>(CLSID_AudioCompressorCategory);
  VideoCompressorEnum = std::make_unique<TSysDevEnum>(CLSID_VideoCompressorCategory);
  for (int i = 0; i < VideoCompressorEnum->CountFilters(); ++i)
    ListBox3->Items().Add(VideoCompressorEnum->FriendlyName(i));
  for (int i = 0; i < AudioCompressorEnum->CountFilters(); ++i)
    ListBox4->Items().Add(AudioCompressorEnum->FriendlyName(i));

  // 3. The graph is rebuilt with nothing rendered.
  ASFWriter1->SetFilterGraph(nullptr);
  FilterGraph1->SetActive(false);
  FilterGraph1->SetMode(gmCapture);
  AudioFilter->SetMoniker(AudioDeviceMoniker);
  // The sound filter joins while the graph is inactive; activating the graph comes next, since the
  // formats can be read once the device is open in it.
  AudioFilter->SetFilterGraph(FilterGraph1);
  FilterGraph1->SetActive(true);

  // 4, 5.
  AudioCaptureFormats = audio_formats(FilterGraph1, AudioFilter.get());
  ListBox5->Clear();
  for (const TAudioFormat& format : AudioCaptureFormats)
    ListBox5->Items().Add(AudioFormatText(format));
}

// Builds the capture-to-file graph from the Rec settings and starts it. It returns no result:
// success shows as the recording status in panel 0, and failures to set the picture format or to
// start are told in a message box.
void TForm1::test1Click(TObject*) {
  // 1. An index past the end of a list names no codec.
  VideoCodec->SetMoniker(VideoCompressorEnum ? VideoCompressorEnum->GetMoniker(RecVideoCodec)
                                             : TMoniker{});
  audiocodec->SetMoniker(AudioCompressorEnum ? AudioCompressorEnum->GetMoniker(RecAudioCodec)
                                             : TMoniker{});
  VideoCodec->SetFilterGraph(VideoCodec->HasMoniker() ? FilterGraph1 : nullptr);
  audiocodec->SetFilterGraph(audiocodec->HasMoniker() ? FilterGraph1 : nullptr);
  AudioFilter->SetMoniker(AudioDeviceMoniker);

  // 2.
  ASFWriter1->SetFilterGraph(nullptr);
  FilterGraph1->SetMode(gmCapture);
  FilterGraph1->SetActive(false);
  // The filters of file playback are taken out while the graph is inactive, so that they are not
  // part of the graph activated next.
  for (auto* filter : {&Deinterlace, &vobsubfilter, &FileSource})
    (*filter)->SetFilterGraph(nullptr);
  FilterGraph1->SetActive(true);
  ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
  TFilter* source = VideoFilter.get();

  // 3.
  if (auto* capture = dynamic_cast<TCaptureGraphBuilder*>(builder)) {
    CaptureDevice* sound = AudioFilter->HasMoniker() ? capture->Device(AudioFilter.get()) : nullptr;
    AudioCaptureFormats = sound ? sound->AudioFormats() : std::vector<TAudioFormat>{};
    // An index of -1, or one beyond what the device offers now, leaves the device at its own
    // format.
    if (sound && RecAudioFormat >= 0 && RecAudioFormat < int(AudioCaptureFormats.size()))
      sound->SetAudioFormat(AudioCaptureFormats[size_t(RecAudioFormat)]);
  }

  // 4, 5.
  const int preview_colour = Form13 ? Form13->ComboBox2->ItemIndex() : ColorFormat;
  // One pass for each pin: the preview pin is skipped when no preview is wanted, the capture pin
  // is not. The preview takes its colour format from the panel where the panel exists, the file
  // takes ColorFormat.
  for (const auto& [pin, wanted, colour] :
       {std::tuple{&PIN_CATEGORY_PREVIEW, RecPreview, preview_colour},
        std::tuple{&PIN_CATEGORY_CAPTURE, true, ColorFormat}}) {
    if (!wanted) continue;
    if (FAILED(SetCaptureFormat(builder, *pin, source, RecWidth, RecHeight, 32, 25, colour))) {
      vcl::MessageBox("Failed setting video mode. Capture mode aborted.", QString(),
                      vcl::MB_OK | vcl::MB_ICONERROR);
      return;
    }
  }
  if (!builder) return;

  // 6-9. Their results are not examined: a recording that does not run is
  // found below.
  if (RecPreview)
    builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, nullptr,
                          DSVideoWindowEx1);
  TGraphComponent *mux = nullptr, *sink = nullptr;
  // Creates the AVI mux and the file writer. It has to come before the two capture streams below,
  // since both end in this mux.
  builder->SetOutputFileName(&MEDIASUBTYPE_Avi, RecFileName, &mux, &sink);
  // A codec that was left out of the graph is passed as null, and RenderStream then connects the
  // stream without a compressor.
  TFilter* video_codec = VideoCodec->FilterGraph() ? VideoCodec.get() : nullptr;
  TFilter* audio_codec = audiocodec->FilterGraph() ? audiocodec.get() : nullptr;
  builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, video_codec, mux);
  if (AudioFilter->HasMoniker() && AudioFilter->FilterGraph())
    builder->RenderStream(nullptr, nullptr, AudioFilter.get(), audio_codec, mux);

  // 10. "Recording..." once the file receives the recording.
  bool started = FilterGraph1->Play() && FilterGraph1->Recording();
  if (started) {
    QElapsedTimer waited;
    waited.start();
    // Events are processed during the wait so that the window keeps responding and a failure can
    // be delivered. RecordingEnded may therefore run inside this loop; the status text is not yet
    // set then, so it takes its branch for a recording that is still starting.
    while (FilterGraph1->Recording() && FilterGraph1->RecordedBuffers() < 2 &&
           waited.elapsed() < kFirstDataMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    // The loop also ends on timeout or when the recording breaks off, so both conditions are
    // tested again: one buffer after 8000 ms counts as not started.
    started = FilterGraph1->Recording() && FilterGraph1->RecordedBuffers() >= 2;
  }
  if (!started) {
    FilterGraph1->ClearGraph();  // what was written goes with it
    StatusBar1->Panels(0).SetText("Stopped");
    vcl::MessageBox(
        "The recording could not be started; no file was written to " + RecFileName + ".",
        QString(), vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  StatusBar1->Panels(0).SetText(kRecordingStatus);
}

// Works on the row selected in the panel, not on RecVideoCodec. It needs the enumerator from
// GetCompressorFilters, because the row is an index into it.
void TForm1::CodecPropPage() {
  if (!VideoCompressorEnum || !Form13) return;
  const TMoniker codec = VideoCompressorEnum->GetMoniker(Form13->ListBox1->ItemIndex());
  if (codec.IsNull()) return;
  ShowEncoderSettings(this, codec);
}

// The order matters: test1Click looks the codecs up in the enumerators that GetCompressorFilters
// creates, and without them it would record with no codec.
void TForm1::StartRecording() {
  GetCompressorFilters();
  test1Click(this);
}

void TForm1::StopRecording() {
  // Read before ClearGraph, which ends the recording. When nothing was being recorded, clearing
  // the graph is all that happens.
  const bool recording = FilterGraph1->Recording();
  FilterGraph1->ClearGraph();
  if (!recording) return;
  if (!FilterGraph1->RecordingSaved() || !QFileInfo::exists(RecFileName)) {
    StatusBar1->Panels(0).SetText("Stopped");
    vcl::MessageBox("The recording could not be completed; no file was kept.", QString(),
                    vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  auto entry = TPlayListItem::FromPath(RecFileName);
  ListBox1->Items().AddObject(entry->name, entry);
  // CurrentItem gets its own copy, so a later change to it does not alter the playlist entry.
  CurrentItem = std::make_shared<TPlayListItem>(*entry);
  ReenterTvMode();
}

// Handles a recording that ends by itself, as on a full disk, where StopRecording handles one
// ended by the user.
void TForm1::RecordingEnded(int32_t code) {
  // While it starts, the start itself reports the failure.
  if (!Recording()) {
    if (FilterGraph1->OnError) FilterGraph1->OnError(EDirectShowError(code).Text(), code);
    return;
  }
  // Set before the message boxes, so that Recording() is already false while one of them is open.
  StatusBar1->Panels(0).SetText("Stopped");
  const bool kept = FilterGraph1->RecordingSaved() && QFileInfo::exists(RecFileName);
  if (code == HR_DISK_FULL) {
    vcl::MessageBox(kept ? "The disk is full. The recording was stopped; what was recorded is "
                           "kept in " +
                               RecFileName + "."
                         : "The disk is full. The recording was stopped; nothing could be kept.",
                    QString(), vcl::MB_OK | vcl::MB_ICONERROR);
  } else {
    vcl::MessageBox("The recording was stopped: " + EDirectShowError(code).Text(), QString(),
                    vcl::MB_OK | vcl::MB_ICONERROR);
  }
  if (kept) {
    auto entry = TPlayListItem::FromPath(RecFileName);
    ListBox1->Items().AddObject(entry->name, entry);
    CurrentItem = std::make_shared<TPlayListItem>(*entry);
  }
  // TV mode is entered again whether or not a file was kept; only the playlist entry depends on
  // that.
  ReenterTvMode();
}

void TForm1::CloseRecordingOptions() {
  // Closing through the button's handler leads to the panel's closeEvent, which moves the main
  // window back to its place.
  if (Form13 && Form13->Visible()) Form13->Button3Click(Form13);
}

// Differs from FilterGraph1->Recording() during a start: the graph may already be recording while
// test1Click still waits for data and this is false.
bool TForm1::Recording() const { return StatusBar1->Panels(0).Text() == kRecordingStatus; }
