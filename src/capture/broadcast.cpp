// Network broadcasting of TV, FM and files, and the viewers' chat server.
#include "capture/broadcast.h"

#include <QFileInfo>
#include <algorithm>

#include "app/main_form.h"
#include "app/settings_table.h"
#include "capture/broadcast_options_form.h"
#include "capture/capture_format.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/hresult.h"
#include "platform/dshow/videowindow.h"
#include "platform/net/server_socket.h"
#include "platform/vcl/dialogs.h"

using namespace dshow;

namespace {

// Shared by the TV and FM modes; VideoOnDemandClick puts the file name in the same status panel
// instead.
const QString kBroadcastingStatus = "Broadcasting mode on ZOL Player";
const QString kDevicesMissing =
    "Please select the video and audio capture devices from the Settings menu.";
// The chat server's port only. The port the stream is served on belongs to the writer and is read
// from writer->Port().
constexpr int kChatPort = 2033;

// The profile of each quality button, in the order they are tested.
struct Quality {
  // A pointer to member lets the table be constant and exist before Form8 does; setbroadcastq
  // applies it to the live dialog.
  vcl::TRadioButton* TForm8::*button;
  const char* profile;
};
constexpr Quality kQualities[] = {
    {&TForm8::RadioButton1, "wmp_V80_BESTVBRVideo"},
    {&TForm8::RadioButton2, "wmp_V80_HIGHVBRVideo"},
    {&TForm8::RadioButton3, "wmp_V80_FAIRVBRVideo"},
    {&TForm8::RadioButton4, "wmp_V80_288MonoAudio"},
};

// Why the broadcast does not run, empty when it does.
QString broadcast_failure(TASFWriter* writer, bool ran) {
  // The network sink is tested first because it gives the more precise reason, with port and error
  // text, even when the graph itself ran.
  if (!writer->NetworkSinkOpen())
    return "the stream cannot be served on port " + QString::number(writer->Port()) + " (" +
           writer->NetworkSinkError() + ")";
  // A graph that plays is not enough: the writer must also be streaming or reading a file. With
  // ran true and both of those false, the encoder message is returned.
  if (!ran || !(writer->Streaming() || writer->ReadingFile()))
    return "the Windows Media encoder could not be started";
  return {};
}

}  // namespace

void TuneAsfProfile(TASFWriter* writer, bool keep_copy, int width, int height, int kbits) {
  // 1.
  if (!keep_copy) {
    // The loop acts on index 0 alone and exists to cover a writer without sinks, where Sink(0) is
    // not asked for. A first sink that is not a file stays.
    for (int i = 0; i < writer->SinkCount(); ++i)
      if (i == 0 && writer->Sink(0) == AsfSinkKind::File) {
        writer->RemoveSink(0);
        break;
      }
  }
  // 2-4. Only video streams are changed.
  AsfProfile profile = writer->GetCurrentProfile();
  // Iterating by reference makes the edits land in the local profile; the writer sees none of them
  // until ConfigureFilterUsingProfile below.
  for (AsfStream& stream : profile.streams) {
    if (!(stream.format_type == FORMAT_VideoInfo)) continue;
    // Converts kbit/s with a factor of 1024, so 300 becomes 307200.
    stream.bitrate = kbits * 1024;
    stream.width = width;
    stream.height = height;
    stream.subtype = MEDIASUBTYPE_YUY2;
  }
  writer->ConfigureFilterUsingProfile(profile);
}

void TForm1::BindBroadcast() {
  On(Broadcast1->OnClick, &TForm1::Broadcast1Click);
  On(SpeedButton9->OnClick, &TForm1::Broadcast1Click);
  On(FromFM1->OnClick, &TForm1::FromFM1Click);
  On(VideoOnDemand->OnClick, &TForm1::VideoOnDemandClick);
  On(BroadcastingOptions1->OnClick, &TForm1::BroadcastingOptions1Click);
  ServerSocket1 = new net::TServerSocket(this);
  ServerSocket1->OnClientRead = [this](TObject* sender, net::TCustomWinSocket* socket) {
    ServerSocket1ClientRead(sender, socket);
  };
  ServerSocket1->OnClientError = [this](TObject* sender, net::TCustomWinSocket* socket,
                                        net::TErrorEvent event, int& code) {
    ServerSocket1ClientError(sender, socket, event, code);
  };
  ServerSocket1->OnClientDisconnect = [this](TObject* sender, net::TCustomWinSocket* socket) {
    ServerSocket1ClientDisconnect(sender, socket);
  };
}

void TForm1::BroadcastingOptions1Click(TObject*) {
  if (!Form8) return;
  Form8->CenterOn(this);
  Form8->ShowModal();
}

// The argument is ignored: the quality is read back from Form8's radio buttons, whose click
// handlers call this. With "High Quality" checked the writer gets wmp_V80_HIGHVBRVideo; with no
// button checked its profile stays as it was.
void TForm1::setbroadcastq(int) {
  if (!Form8) return;
  for (const Quality& q : kQualities)
    if ((Form8->*q.button)->Checked()) ASFWriter1->SetProfile(q.profile);
}

namespace {

// Restarts the chat server; a port in use raises, and the writer leaves the
// graph so that Stop or another mode finds nothing half built.
void restart_chat_server(TForm1* form) {
  // The server is closed before its port is set; activating it again is the step that can fail
  // because the port is taken.
  form->ServerSocket1->SetActive(false);
  form->ServerSocket1->SetPort(kChatPort);
  try {
    form->ServerSocket1->SetActive(true);
  } catch (const net::ESocketError&) {
    // The exception is passed on after the cleanup, so the calling mode ends here and never
    // reaches its rendering steps.
    form->ASFWriter1->SetFilterGraph(nullptr);
    throw;
  }
}

// The sound input and the writer join the graph; the chat starts afresh.
void join_sound_writer_and_chat(TForm1* form) {
  // The moniker names the sound device, so it is set before the filter joins the graph.
  form->AudioFilter->SetMoniker(form->AudioDeviceMoniker);
  form->AudioFilter->SetFilterGraph(form->FilterGraph1);
  form->ASFWriter1->SetFilterGraph(form->FilterGraph1);
  // From here on ListBox1 is the list of chat users. Clearing it also removes playlist entries,
  // which would otherwise make CCON! and DISC! return without an answer.
  form->ListBox1->Clear();
  // Comes last because it may raise; the writer is already in the graph then, and the helper takes
  // it out again.
  restart_chat_server(form);
}

// Shows why the broadcast did not start and takes down what was built.
bool report_failure(TForm1* form, const QString& why) {
  // An empty reason means the broadcast runs. Callers stop when this function returns true.
  if (why.isEmpty()) return false;
  form->FilterGraph1->ClearGraph();
  form->ASFWriter1->SetFilterGraph(nullptr);
  vcl::MessageBox("The broadcast could not be started: " + why + ".", QString(),
                  vcl::MB_OK | vcl::MB_ICONERROR);
  return true;
}

void show_logo_instead(TForm1* form) {
  // The logo replaces both video windows only if the preview is off and fs is checked; otherwise
  // the display is left alone.
  if (form->PreviewBroadcast || !form->fs->Checked()) return;
  form->DSVideoWindowEx1->setVisible(false);
  form->videowindow->setVisible(false);
  form->Image1->SetVisible(true);
}

}  // namespace

// Builds the TV broadcast in a fixed order: the capture graph, then sound, writer and chat, then
// the device's routes, mode and format, then the connections to the writer, and Play last. Most
// device failures are only logged; the writer's state after Play decides whether the broadcast
// counts as started.
void TForm1::Broadcast1Click(TObject*) {
  // 1.
  Log("initializing tv broadcasting mode...");
  Stations1->SetVisible(false);
  Channels1->SetVisible(true);
  CloseRecordingOptions();
  vobsubfilter->SetFilterGraph(nullptr);

  // 2.
  if (!VideoDeviceSelected || !AudioDeviceSelected) {
    vcl::MessageDlg(kDevicesMissing, vcl::MsgIcon::Information, {vcl::MsgButton::OK});
    Log("end of the broadcasting module");
    return;
  }

  // 3.
  Canale(true);
  Repaint();

  // 4, 5.
  FilterGraph1->SetMode(gmCapture);
  if (Form9 && StoredChannelLastIndex != -1 && !WebcamCompatibility) Form9->CanaleREG();
  CaptureGraphWithTheCardAlone();

  // 6, 7.
  join_sound_writer_and_chat(this);
  Log("checklist complete...");

  // The builder can be null. The direct calls below turn that into E_POINTER or skip their step.
  ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
  TFilter* source = VideoFilter.get();

  // 8. A missing interface logs its failure and skips the calls that need it.
  if (!WebcamCompatibility) {
    if (!RoutingNotSaved) {
      IAMAnalogVideoDecoder* decoder = nullptr;
      HRESULT hr = builder ? builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source,
                                                    &decoder)
                           : E_POINTER;
      // Only S_OK counts as found; any other result drops the pointer, so that put_TVFormat is not
      // called through it.
      if (hr != S_OK) decoder = nullptr;
      Log(decoder ? "quering video subsystems success" : "quering video subsystems failed");
      // CrossbarPins serves two purposes: entry 10 holds the TV format, while entries from 0 up
      // hold the crossbar routes.
      hr = decoder ? decoder->put_TVFormat(CrossbarPins[10]) : E_NOINTERFACE;
      Log(hr == S_OK ? "format tv success" : "format tv failed");
      IAMCrossbar* crossbar = nullptr;
      hr = FindUpstream(builder, source, &crossbar);
      Log(hr == S_OK ? "quering crossbar success" : "quering crossbar failed");
      if (crossbar) {
        // The stored count is limited before it is used as an index: -1 gives no routes, and a
        // count above kCrossbarRoutes is cut to that number.
        const int routes = std::clamp(CrossbarPinCount, 0, settings::kCrossbarRoutes);
        // Entry i is the input pin to be connected to output pin i.
        for (int i = 0; i < routes; ++i) crossbar->Route(i, CrossbarPins[i]);
      }
    }

    IAMTVTuner* tuner = nullptr;
    HRESULT hr = FindUpstream(builder, source, &tuner);
    // Overwrites the search result, so the log line reports success only if the tuner was found
    // and also accepted the TV mode.
    if (tuner) hr = tuner->put_Mode(AMTUNER_MODE_TV);
    Log(hr == S_OK ? "mode tv success" : "mode tv failed");

    // Both pins get the stream size and frame rate. Each failure shows its own message and the
    // setup goes on. The rate is at least 1, because a negative value converted to unsigned would
    // become huge.
    for (const GUID* pin : {&PIN_CATEGORY_CAPTURE, &PIN_CATEGORY_PREVIEW}) {
      if (FAILED(SetCaptureFormat(builder, *pin, source, StreamWidth, StreamHeight, 32,
                                  unsigned(std::max(BroadcastFps, 1)), 5)))
        vcl::MessageBox("Failed setting video mode", QString(), vcl::MB_OK | vcl::MB_ICONERROR);
    }

    // Done while the writer is in the graph but before step 11 connects anything to it, so that
    // the rendering meets the streams of the changed profile.
    TuneAsfProfile(ASFWriter1.get(), SaveBroadcastCopy, StreamWidth, StreamHeight,
                   VideoBitrate + AudioBitrate);
  }

  // 9.
  if (!CompatibilityMode) {
    IAMCrossbar* crossbar = nullptr;
    // Connects output pin 1 to input pin 3. It follows the stored routes and so overrides their
    // entry 1; swapping the two steps would undo it.
    if (FindUpstream(builder, source, &crossbar) == S_OK) crossbar->Route(1, 3);
  }

  // 10.
  if (PreviewBroadcast && builder) {
    // At most one window gets the preview, the overlay being asked first. If neither renderer is
    // active, the broadcast goes on without a picture here.
    if (OverlayActive()) {
      const HRESULT hr = builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source,
                                               nullptr, DSVideoWindowEx1);
      Log(hr == S_OK ? "rendering video on overlay success" : "rendering video on overlay failed");
    } else if (Vmr9Active()) {
      const HRESULT hr = builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source,
                                               nullptr, videowindow);
      Log(hr == S_OK ? "rendering video on vmr9 success" : "rendering video on vmr9 failed");
    }
  }

  // 11.
  HRESULT hr = builder ? builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source,
                                               nullptr, ASFWriter1.get())
                       : E_POINTER;
  // A failed connection is logged but does not end the method; step 12 judges the outcome.
  Log(hr == S_OK ? "rendering video on capture pin success"
                 : "rendering video on capture pin failed");
  // No pin category or media type is given, so the builder itself looks for a fitting output pin
  // on the sound filter.
  hr = builder
           ? builder->RenderStream(nullptr, nullptr, AudioFilter.get(), nullptr, ASFWriter1.get())
           : E_POINTER;
  Log(hr == S_OK ? "rendering audio success" : "rendering audio failed");

  // 12. A broadcast that does not run says so.
  const bool ran = FilterGraph1->Play();
  if (report_failure(this, broadcast_failure(ASFWriter1.get(), ran))) {
    Log("broadcasting failed");
    Log("end of the broadcasting module");
    return;
  }
  Log("broadcasting ok");

  // 13.
  show_logo_instead(this);

  // 14.
  if (!RoutingNotSaved && ListBox2->ItemIndex() >= 0 && !WebcamCompatibility)
    ChangeChannel(LastChannel);

  // 15.
  StatusBar1->Panels(0).SetText(kBroadcastingStatus);
  Log("end of the broadcasting module");
}

// Follows the TV mode but connects only the sound filter to the writer, and sets the tuner to
// radio. The video source still matters, because crossbar and tuner are searched for upstream of
// it.
void TForm1::FromFM1Click(TObject*) {
  // 1.
  Stations1->SetVisible(true);
  Channels1->SetVisible(false);
  CloseRecordingOptions();
  vobsubfilter->SetFilterGraph(nullptr);

  // 2.
  if (!VideoDeviceSelected || !AudioDeviceSelected) {
    vcl::MessageDlg(kDevicesMissing, vcl::MsgIcon::Information, {vcl::MsgButton::OK});
    return;
  }

  // 3, 4.
  Canale(true);
  Repaint();
  CaptureGraphWithTheCardAlone();

  // 5.
  join_sound_writer_and_chat(this);

  ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
  TFilter* source = VideoFilter.get();

  // 6.
  IAMCrossbar* crossbar = nullptr;
  // The result is not looked at; the pointer, null at the start, tells the two routing steps
  // whether there is a crossbar.
  FindUpstream(builder, source, &crossbar);
  if (!RoutingNotSaved && crossbar) {
    const int routes = std::clamp(CrossbarPinCount, 0, settings::kCrossbarRoutes);
    for (int i = 0; i < routes; ++i) crossbar->Route(i, CrossbarPins[i]);
  }

  // 7.
  TuneAsfProfile(ASFWriter1.get(), SaveBroadcastCopy, StreamWidth, StreamHeight,
                 VideoBitrate + AudioBitrate);

  // 8.
  if (!CompatibilityMode && crossbar) crossbar->Route(1, 3);

  // 9.
  ListBox2->Clear();
  // The chat commands BCAST and CHAN! answer from the lines ListBox2 holds, so after this step
  // they no longer see the former list.
  ReadStatiiReg();
  if (SilentChannelChange1->Checked()) SetLineInMute(false);

  // 10.
  IAMTVTuner* tuner = nullptr;
  FindUpstream(builder, source, &tuner);
  if (tuner) tuner->put_Mode(AMTUNER_MODE_FM_RADIO);

  // 11.
  ShowFmTuningBar(tuner);

  // 12. Sound only; the graph runs so that the radio is broadcast.
  if (builder)
    builder->RenderStream(nullptr, nullptr, AudioFilter.get(), nullptr, ASFWriter1.get());
  const bool ran = FilterGraph1->Play();
  if (report_failure(this, broadcast_failure(ASFWriter1.get(), ran))) return;

  // 13.
  StatusBar1->Panels(0).SetText(kBroadcastingStatus);
}

// A null Sender means a scheduled start: ScheduledBroadcastFile is taken and no dialog opens. With
// a Sender the user picks the file, and cancelling returns before the graph is touched.
void TForm1::VideoOnDemandClick(TObject* Sender) {
  // 1.
  QString file;
  if (Sender) {
    if (!OpenDialog1->Execute() || OpenDialog1->Files.isEmpty()) return;
    // Only the first of several selected files is broadcast.
    file = OpenDialog1->Files.first();
  } else {
    file = ScheduledBroadcastFile;
  }

  // 2. The writer starts afresh from its stored profile.
  ASFWriter1->SetFilterGraph(nullptr);
  // The graph is switched off before its mode changes and the capture and codec filters leave. It
  // is active again before the writer and the file source join.
  FilterGraph1->SetActive(false);
  FilterGraph1->SetMode(gmCapture);
  for (auto* filter :
       {&VideoFilter, &AudioFilter, &VideoCodec, &audiocodec, &Deinterlace, &vobsubfilter})
    (*filter)->SetFilterGraph(nullptr);
  FilterGraph1->SetActive(true);
  ASFWriter1->SetFilterGraph(FilterGraph1);
  FileSource->SetFilterGraph(FilterGraph1);

  // 3.
  TuneAsfProfile(ASFWriter1.get(), SaveBroadcastCopy, StreamWidth, StreamHeight,
                 VideoBitrate + AudioBitrate);

  // 4. The second call finds the file connected already.
  FileSource->Load(file);
  if (ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder()) {
    builder->RenderStream(nullptr, nullptr, FileSource.get(), nullptr, ASFWriter1.get());
    builder->RenderStream(nullptr, nullptr, FileSource.get(), nullptr, ASFWriter1.get());
  }

  // 5. A file that cannot be shown is still broadcast as far as it can be.
  if (PreviewBroadcast) {
    try {
      // Renders the file a second time, for the local preview only; the writer was fed from
      // FileSource above, so an exception here can be dropped.
      FilterGraph1->RenderFile(file);
    } catch (const EDirectShowError&) {
    }
  }

  // 6.
  const bool ran = FilterGraph1->Play() || ASFWriter1->ReadingFile();
  // Here ran is also true when Play failed but the writer reports that it is reading the file, so
  // such a broadcast is not taken down.
  if (report_failure(this, broadcast_failure(ASFWriter1.get(), ran))) return;
  show_logo_instead(this);

  // 7.
  StatusBar1->Panels(0).SetText("Broadcasting " + QFileInfo(file).fileName());
}

// --- The chat protocol -------------------------------------------------------

namespace {

// Lines of the user list carry no playlist entry; once the list box holds
// playlist entries again it belongs to the playlist.
bool holds_playlist(vcl::TListBox* list) {
  // A line without an object gives a null pointer, which dynamic_cast passes through as null, so
  // plain user lines do not count as playlist entries.
  for (int i = 0; i < list->Count(); ++i)
    if (dynamic_cast<TPlayListItem*>(list->Items().Objects(i))) return true;
  return false;
}

// Puts a line ending after each name, the last included: Ann and Bob give "Ann\r\nBob\r\n".
// Characters outside Latin-1 are lost in the conversion.
QByteArray user_list(vcl::TListBox* list) {
  QByteArray text;
  for (int i = 0; i < list->Count(); ++i) text += list->Items().Strings(i).toLatin1() + "\r\n";
  return text;
}

// A user name is one line of at most this many bytes; a connection lists at
// most kMaxNamesPerConnection of them, and its lines leave with it, so the
// user list stays small whatever a viewer sends.
constexpr qsizetype kMaxUserNameBytes = 64;
constexpr int kMaxNamesPerConnection = 4;

// What the chat keeps of a connection: the user lines it added, and whether
// it has joined (its own "DISC!" that leaves it no line ends that).
struct ChatUser : vcl::TObject {
  QStringList names;
  bool joined = false;
};

ChatUser* chat_user(net::TCustomWinSocket* connection) {
  if (!connection->Data) connection->Data = std::make_unique<ChatUser>();
  return static_cast<ChatUser*>(connection->Data.get());
}

// Sends to every connection that has joined, the last first. When the user
// list and the connections run in parallel these are connection i for every
// line i; a viewer that never joined, or that left, gets nothing.
void reply_to_users(TForm1* form, const QByteArray& prefix, const QByteArray& payload) {
  for (int i = form->ServerSocket1->ActiveConnections() - 1; i >= 0; --i) {
    net::TCustomWinSocket* connection = form->ServerSocket1->Connections(i);
    if (!connection || !connection->Data || !chat_user(connection)->joined) continue;
    connection->SendText(prefix);
    connection->SendText(payload);
  }
}

// A user line deleted: the record of the connection that added it forgets
// it, the sender's own first.
void forget_name(TForm1* form, net::TCustomWinSocket* sender, const QString& name) {
  if (chat_user(sender)->names.removeOne(name)) return;
  for (int i = 0; i < form->ServerSocket1->ActiveConnections(); ++i) {
    net::TCustomWinSocket* connection = form->ServerSocket1->Connections(i);
    if (connection && connection->Data && chat_user(connection)->names.removeOne(name)) return;
  }
}

// The name of a channel list line; none for a TV line without its channel.
std::optional<QByteArray> line_name(TForm1* form, int line) {
  // While TrackBar2 is visible the line's text is itself the name; otherwise the name comes from
  // the attached TChannel. BCAST and CHAN! both pass over a line without a name.
  if (form->TrackBar2->Visible()) return form->ListBox2->Items().Strings(line).toLatin1();
  auto* channel = dynamic_cast<TChannel*>(form->ListBox2->Items().Objects(line));
  if (!channel) return std::nullopt;
  return channel->name.toLatin1();
}

}  // namespace

void TForm1::ServerSocket1ClientRead(TObject*, net::TCustomWinSocket* Socket) {
  // 1. Single-byte text, kept byte for byte.
  const QByteArray message = Socket->ReceiveText();
  if (message.size() < 5) return;
  const QByteArray command = message.left(5);
  const QByteArray argument = message.mid(5);

  if (command == "USER!") {
    // 2.
    reply_to_users(this, "USER!", argument);
  } else if (command == "BCAST") {
    // 3.
    QByteArray names;
    bool first = true;
    for (int i = 0; i < ListBox2->Count(); ++i) {
      const std::optional<QByteArray> name = line_name(this, i);
      if (!name) continue;
      if (!first) names += ", ";
      names += *name;
      first = false;
    }
    reply_to_users(this, "USER!", "\r\navailable channnels: " + names + "\r\n");
  } else if (command == "CHAN!") {
    // 4. Every matching line is tuned, in list order.
    QByteArray reply;
    bool found = false;
    for (int i = 0; i < ListBox2->Count(); ++i) {
      const std::optional<QByteArray> name = line_name(this, i);
      if (!name || *name != argument) continue;
      reply = "Channel set to " + argument;
      found = true;
      if (TrackBar2->Visible()) {
        ListBox2->SetItemIndex(i);
        ListBox2Click(this);
      } else {
        ChangeChannel(i);
      }
    }
    if (!found) reply = "No such channel " + argument;
    reply_to_users(this, "USER!", reply);
  } else if (command == "CCON!") {
    // 5. The name ends at the first line ending, and is bounded.
    if (holds_playlist(ListBox1)) return;
    ChatUser* user = chat_user(Socket);
    if (user->names.size() >= kMaxNamesPerConnection) return;
    QByteArray name = argument;
    const qsizetype end = std::min(name.indexOf('\r') < 0 ? name.size() : name.indexOf('\r'),
                                   name.indexOf('\n') < 0 ? name.size() : name.indexOf('\n'));
    name.truncate(std::min(end, kMaxUserNameBytes));
    Socket->Admit();
    user->joined = true;
    user->names << QString::fromLatin1(name);
    ListBox1->Items().Add(QString::fromLatin1(name));
    reply_to_users(this, "CCON!", user_list(ListBox1));
  } else if (command == "DISC!") {
    // 6. The user of that name leaves, no other.
    if (holds_playlist(ListBox1)) return;
    if (ListBox1->Count() < 2) {
      for (int i = 0; i < ListBox1->Count(); ++i)
        forget_name(this, Socket, ListBox1->Items().Strings(i));
      ListBox1->Clear();
    } else {
      QByteArray name = argument;
      while (name.endsWith('\n') || name.endsWith('\r')) name.chop(1);
      for (int i = ListBox1->Count() - 1; i >= 0; --i)
        if (ListBox1->Items().Strings(i).toLatin1() == name) {
          forget_name(this, Socket, ListBox1->Items().Strings(i));
          ListBox1->Items().Delete(i);
        }
    }
    if (chat_user(Socket)->names.isEmpty()) chat_user(Socket)->joined = false;
    if (ListBox1->Count() > 0) reply_to_users(this, "CCON!", user_list(ListBox1));
  }
}

void TForm1::ServerSocket1ClientDisconnect(TObject*, net::TCustomWinSocket* Socket) {
  // The lines of a viewer that has gone go with it.
  if (!Socket->Data || holds_playlist(ListBox1)) return;
  for (const QString& name : chat_user(Socket)->names)
    for (int i = 0; i < ListBox1->Count(); ++i)
      if (ListBox1->Items().Strings(i) == name) {
        ListBox1->Items().Delete(i);
        break;
      }
}

void TForm1::ServerSocket1ClientError(TObject*, net::TCustomWinSocket*, net::TErrorEvent,
                                      int& ErrorCode) {
  // By the VCL convention, zero marks the socket error as handled, so no exception is raised for
  // it.
  ErrorCode = 0;
}
