#include "platform/dshow/subtitle_filter.h"

#include <gst/base/gsttypefindhelper.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/dshow/gst_ptr.h"

namespace dshow {
namespace {

// Larger than any subtitle file: not read into memory.
constexpr qint64 kMaxSubtitleFile = 16 * 1024 * 1024;

}  // namespace

HRESULT TVobSubFilter::put_FileName(const QString& path) {
  file_name_ = path;
  shown_file_.reset();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSubtitleFile) return S_OK;
  const QByteArray bytes = file.readAll();
  if (IsUtf8(bytes)) return S_OK;
  // Not UTF-8: a legacy 8-bit file, read as Windows-1252 into a copy the
  // parser reads.
  gsize written = 0;
  gchar* text = g_convert_with_fallback(bytes.constData(), gssize(bytes.size()), "UTF-8",
                                        "WINDOWS-1252", "?", nullptr, &written, nullptr);
  if (!text) return S_OK;
  auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/zolsub-XXXXXX." +
                                               QFileInfo(path).suffix());
  if (copy->open() && copy->write(text, qint64(written)) == qint64(written) && copy->flush())
    shown_file_ = std::move(copy);
  g_free(text);
  return S_OK;
}

QString TVobSubFilter::ShownFile() const {
  return shown_file_ ? shown_file_->fileName() : file_name_;
}

bool IsUtf8(const QByteArray& bytes) {
  return g_utf8_validate(bytes.constData(), gssize(bytes.size()), nullptr);
}

HRESULT TVobSubFilter::put_HideSubtitles(bool hide) {
  hidden_ = hide;
  return S_OK;
}

QString SubtitleFormat(const QByteArray& head, const QString& extension) {
  if (head.isEmpty()) return {};
  GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
  const QByteArray suffix = extension.toLower().toUtf8();
  GstCapsPtr caps(gst_type_find_helper_for_data_with_extension(
      nullptr, reinterpret_cast<const guint8*>(head.constData()), gsize(head.size()),
      suffix.isEmpty() ? nullptr : suffix.constData(), &probability));
  if (!caps || gst_caps_is_empty(caps.get())) return {};
  const QString type =
      QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)));
  static const char* const kSubtitleTypes[] = {"application/x-subtitle", "text/vtt"};
  for (const char* known : kSubtitleTypes)
    if (type.startsWith(QLatin1String(known))) return type;
  return {};
}

}  // namespace dshow
