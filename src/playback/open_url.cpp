// Open From URL: the address dialog, its wait, and rendering the address.
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/gst_ptr.h"
#include "platform/dshow/hresult.h"
#include "platform/dshow/mmsh_src.h"
#include "platform/dshow/pipeline_errors.h"
#include "platform/dshow/pipeline_file.h"
#include "platform/vcl/application.h"
#include "playback/open_url_form.h"

using namespace vcl;

namespace {

// How long an address may take to answer with a stream.
constexpr int kConnectTimeoutMs = 20000;
constexpr int kPollMs = 20;
// How long the address's port may take to tell why no stream came.
constexpr int kProbeTimeoutMs = 3000;
// The user cancelled the connection.
constexpr dshow::HRESULT kCancelled = static_cast<dshow::HRESULT>(0x80004004u);

// Waits, processing messages, until `done` holds or the program quits.
void wait_until(const std::function<bool()>& done) {
  while (!done() && !Application()->Terminated()) {
    QEventLoop loop;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

bool is_network_address(const QString& address) {
  if (!dshow::is_uri(address)) return false;
  const QString scheme = address.left(address.indexOf(':')).toLower();
  return scheme != "file";
}

// What connecting gave: S_OK once the stream has arrived, kCancelled when
// cancelled, else the error's code, and whether the address said it has no
// such stream.
struct Connection {
  dshow::HRESULT code = dshow::S_OK;
  bool not_found = false;
};

// Connects to a network address in a pipeline of its own, so that an
// address that never answers does not hold the program: the box shows it
// is connecting and can be cancelled, and the wait is bounded.
Connection connect_to(const QString& address) {
  dshow::GstElementPtr probe(gst_element_factory_make("playbin", nullptr));
  if (!probe) return {dshow::VFW_E_CANNOT_RENDER};
  gst_object_ref_sink(probe.get());
  GstElement* video = gst_element_factory_make("fakesink", nullptr);
  GstElement* audio = gst_element_factory_make("fakesink", nullptr);
  g_object_set(probe.get(), "uri", address.toUtf8().constData(), "video-sink", video, "audio-sink",
               audio, nullptr);
  const GstStateChangeReturn ret = gst_element_set_state(probe.get(), GST_STATE_PAUSED);
  if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL) {
    gst_element_set_state(probe.get(), GST_STATE_NULL);
    return {dshow::S_OK};
  }

  auto box = std::make_unique<TConnectingBox>();
  box->SetAddress(address);
  if (Form1) box->CenterOn(Form1);
  box->Show();
  Connection result{dshow::VFW_E_TIMEOUT};
  QElapsedTimer clock;
  clock.start();
  dshow::GstBusPtr bus(gst_element_get_bus(probe.get()));
  wait_until([&] {
    for (;;) {
      dshow::GstMessagePtr msg(gst_bus_pop_filtered(
          bus.get(), GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
      if (!msg) break;
      if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(msg.get(), &error, nullptr);
        result.code = dshow::hresult_from_gerror(error);
        result.not_found = error && error->domain == GST_RESOURCE_ERROR &&
                           error->code == GST_RESOURCE_ERROR_NOT_FOUND;
        if (error) g_error_free(error);
        return true;
      }
      if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS) {
        result.code = dshow::VFW_E_UNSUPPORTED_STREAM;
        return true;
      }
      if (GST_MESSAGE_SRC(msg.get()) == GST_OBJECT(probe.get())) {
        result.code = dshow::S_OK;
        return true;
      }
    }
    if (box->Cancelled) {
      result.code = kCancelled;
      return true;
    }
    return clock.elapsed() >= kConnectTimeoutMs;
  });
  box->Hide();
  gst_element_set_state(probe.get(), GST_STATE_NULL);
  if (Application()->Terminated()) return {kCancelled};
  return result;
}

// The error of an address that gave no stream, with its cause and the
// address after the platform's text.
dshow::EDirectShowError connection_error(const QString& address, const Connection& failed) {
  dshow::HRESULT code = failed.code;
  QString cause = "Cannot be played";
  if (failed.code == dshow::VFW_E_TIMEOUT) {
    cause = "Timed out";
  } else if (failed.not_found) {
    cause = "Not found";
  } else {
    // The stream's source does not say why it got nothing: the address's
    // own port does.
    const QUrl url(address);
    const int standard = url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (!url.host().isEmpty()) {
      QTcpSocket socket;
      socket.connectToHost(url.host(), quint16(url.port(standard)));
      if (!socket.waitForConnected(kProbeTimeoutMs)) {
        switch (socket.error()) {
          case QAbstractSocket::ConnectionRefusedError:
            code = dshow::HR_CONNECTION_REFUSED;
            cause = "Connection refused";
            break;
          case QAbstractSocket::HostNotFoundError:
            code = dshow::HR_FILE_NOT_FOUND;
            cause = "Host not found";
            break;
          case QAbstractSocket::SocketTimeoutError:
            code = dshow::VFW_E_TIMEOUT;
            cause = "Timed out";
            break;
          default:
            break;
        }
      }
    }
  }
  return dshow::EDirectShowError(code, cause + " (" + address + ").");
}

}  // namespace

void TForm1::BindOpenUrl() {
  dshow::RegisterMmshSource();
  On(Url1->OnClick, &TForm1::Url1Click);
}

void TForm1::Url1Click(TObject*) {
  // Chosen again while the dialog waits: that wait goes on.
  if (Form4->isVisible()) {
    Form4->raise();
    return;
  }
  Form4->UrlClosed = false;
  Form4->UrlAccepted = false;
  Form4->Show();
  wait_until([] { return Form4->UrlClosed; });
  if (!Form4->UrlClosed) Form4->Hide();  // the program is quitting
  if (!Form4->UrlAccepted) return;

  const QString address = Form4->Edit1->Text();
  FilterGraph1->SetMode(dshow::gmCapture);
  FilterGraph1->ClearGraph();
  FilterGraph1->SetActive(false);
  FilterGraph1->SetActive(true);
  if (is_network_address(address)) {
    const Connection connected = connect_to(address);
    if (connected.code == kCancelled) return;
    if (dshow::FAILED(connected.code)) throw connection_error(address, connected);
  }
  // The stream is shown in the renderer's window, not behind the logo.
  Image1->SetVisible(false);
  ShowRendererWindow();
  FilterGraph1->RenderFile(address);
  FilterGraph1->Play();
}
