/*
 * Gets a chosen subtitle file into a form GStreamer's parser reads, and tells which format a file
 * holds. put_FileName writes a converted temporary copy where one is needed, and ShownFile gives
 * that copy or else the chosen path. SubtitleText settles the encoding for both put_FileName and
 * SubtitleFormat, so a file is typed by the same text the parser will get.
 */
#include "platform/dshow/subtitle_filter.h"

#include <gst/base/gsttypefindhelper.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "platform/dshow/gst_ptr.h"
#include "platform/dshow/ssa_cues.h"

namespace dshow {
namespace {

// GStreamer's subtitle type finder looks at no file shorter than this.
constexpr qsizetype kTypeFindBytes = 129;

}  // namespace

// Returns S_OK even when the file cannot be read, is too large, has no cues or cannot be copied;
// ShownFile then gives the chosen path itself.
HRESULT TVobSubFilter::put_FileName(const QString& path) {
  file_name_ = path;
  // Dropped first, which also deletes the old copy, so that an early return cannot leave the
  // previous file's text showing.
  shown_file_.reset();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSubtitleFile) return S_OK;
  const QByteArray bytes = file.readAll();
  QByteArray shown;
  QString suffix = QFileInfo(path).suffix();
  if (IsSubStation(bytes)) {
    // GStreamer's parser does not read whole scripts: their texts go to it as SubRip.
    const SsaScript script = ParseSubStation(SubtitleText(bytes));
    if (script.cues.empty()) return S_OK;
    shown = SubRipOf(script.cues);
    // The copy is named after what it now holds, not after the original.
    suffix = "srt";
  } else if (IsUtf8(bytes) && bytes.size() >= kTypeFindBytes) {
    return S_OK;
  } else {
    shown = SubtitleText(bytes).toUtf8();
  }
  // The parser's type finder wants this many bytes; blank lines end every format.
  if (shown.size() < kTypeFindBytes) shown.append(kTypeFindBytes - shown.size(), '\n');
  auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/zolsub-XXXXXX." + suffix);
  // Only a complete copy is kept. The flush matters because the parser opens the file by name
  // while this object still holds it open.
  if (copy->open() && copy->write(shown) == shown.size() && copy->flush())
    shown_file_ = std::move(copy);
  return S_OK;
}

QString SubtitleText(const QByteArray& bytes) {
  if (bytes.startsWith("\xff\xfe")) return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
  if (bytes.startsWith("\xfe\xff")) return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
  if (IsUtf8(bytes))
    return QString::fromUtf8(bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes);
  // A legacy 8-bit file: read as Windows-1252; its five unused bytes as "?".
  static constexpr char16_t kHigh[32] = {
      0x20AC, '?',    0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, '?',    0x017D, '?',    '?',    0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, '?',    0x017E, 0x0178};
  QString text(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const uchar b = uchar(bytes[i]);
    // Only 0x80 to 0x9F need the table: 0x80 becomes U+20AC, while 0xE9 is already U+00E9.
    text[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
  }
  return text;
}

QString TVobSubFilter::ShownFile() const {
  return shown_file_ ? shown_file_->fileName() : file_name_;
}

bool IsUtf8(const QByteArray& bytes) {
  // With a length given, a zero byte counts as invalid.
  return g_utf8_validate(bytes.constData(), gssize(bytes.size()), nullptr);
}

HRESULT TVobSubFilter::put_HideSubtitles(bool hide) {
  hidden_ = hide;
  return S_OK;
}

QString SubtitleFormat(const QByteArray& head, const QString& extension) {
  if (head.isEmpty()) return {};
  if (IsSubStation(head)) return "application/x-ssa";
  // Typed as the parser will read it: in UTF-8.
  QByteArray data = SubtitleText(head).toUtf8();
  // Padded as in put_FileName, so that short files are typed alike in both places.
  if (data.size() < kTypeFindBytes) data.append(kTypeFindBytes - data.size(), '\n');
  GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
  const QByteArray suffix = extension.toLower().toUtf8();
  GstCapsPtr caps(gst_type_find_helper_for_data_with_extension(
      nullptr, reinterpret_cast<const guint8*>(data.constData()), gsize(data.size()),
      suffix.isEmpty() ? nullptr : suffix.constData(), &probability));
  if (!caps || gst_caps_is_empty(caps.get())) return {};
  const QString type =
      QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)));
  static const char* const kSubtitleTypes[] = {"application/x-subtitle", "text/vtt"};
  // Matching the start lets variants such as "application/x-subtitle-sami" through.
  for (const char* known : kSubtitleTypes)
    if (type.startsWith(QLatin1String(known))) return type;
  return {};
}

}  // namespace dshow
