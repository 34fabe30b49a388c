#include "platform/dshow/media_det.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <QFileInfo>
#include <QUrl>

#include "platform/dshow/gst_ptr.h"

namespace dshow {

int MediaDetOutputStreams(const QString& file_name) {
  if (!QFileInfo(file_name).isFile()) return -1;
  GError* raw = nullptr;
  GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(5 * GST_SECOND, &raw));
  GErrorPtr error(raw);
  if (!discoverer) return -1;
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file_name).absoluteFilePath()).toEncoded();
  GObjectPtr<GstDiscovererInfo> info(
      gst_discoverer_discover_uri(discoverer.get(), uri.constData(), &raw));
  error.reset(raw);
  int count = -1;
  if (info && gst_discoverer_info_get_result(info.get()) == GST_DISCOVERER_OK) {
    GList* video = gst_discoverer_info_get_video_streams(info.get());
    GList* audio = gst_discoverer_info_get_audio_streams(info.get());
    count = static_cast<int>(g_list_length(video) + g_list_length(audio));
    gst_discoverer_stream_info_list_free(video);
    gst_discoverer_stream_info_list_free(audio);
  }
  return count;
}

}  // namespace dshow
