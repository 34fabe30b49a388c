#include "platform/dshow/media_det.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <QFileInfo>
#include <QUrl>

namespace dshow {

int MediaDetOutputStreams(const QString& file_name) {
  if (!QFileInfo(file_name).isFile()) return -1;
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(5 * GST_SECOND, &error);
  if (!discoverer) {
    if (error) g_error_free(error);
    return -1;
  }
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file_name).absoluteFilePath()).toEncoded();
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
  int count = -1;
  if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    GList* video = gst_discoverer_info_get_video_streams(info);
    GList* audio = gst_discoverer_info_get_audio_streams(info);
    count = static_cast<int>(g_list_length(video) + g_list_length(audio));
    gst_discoverer_stream_info_list_free(video);
    gst_discoverer_stream_info_list_free(audio);
  }
  if (info) g_object_unref(info);
  if (error) g_error_free(error);
  g_object_unref(discoverer);
  return count;
}

}  // namespace dshow
