/*
 * Describes the streams of a media file by running GStreamer's discoverer and translating its caps
 * into subtypes, format blocks and wave tags through lookup tables. MediaDetStreams describes each
 * stream from the caps first, then lets the file's own RIFF header override that description,
 * matching the two by order within video and within audio. MediaDetOutputStreams runs the same
 * discovery but returns a count alone. Discovery is synchronous, so both calls block their thread
 * until it ends or times out.
 */
#include "platform/dshow/media_det.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <QFileInfo>
#include <QUrl>
#include <cstring>

#include "platform/dshow/gst_ptr.h"

namespace dshow {

namespace {

constexpr GstClockTime kDiscoverTimeout = 5 * GST_SECOND;
constexpr GstClockTime kLongestLength = GstClockTime(366) * 24 * 3600 * GST_SECOND;

// Returns an empty pointer when the discoverer cannot be created. Otherwise the info may still
// carry a failed result, so callers check gst_discoverer_info_get_result as well as the pointer.
GObjectPtr<GstDiscovererInfo> discover(const QString& file_name) {
  GError* raw = nullptr;
  GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(kDiscoverTimeout, &raw));
  GErrorPtr error(raw);
  if (!discoverer) return {};
  // The discoverer takes a URI, not a path. The path is made absolute and encoded, so a name such
  // as a#1.avi keeps its # as %23 instead of losing the rest as a fragment.
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file_name).absoluteFilePath()).toEncoded();
  raw = nullptr;
  GObjectPtr<GstDiscovererInfo> info(
      gst_discoverer_discover_uri(discoverer.get(), uri.constData(), &raw));
  error.reset(raw);
  return info;
}

// Compressed video: the caps, an optional integer field that tells
// versions apart, the code that stands for the codec and its format type.
struct VideoCodecRow {
  const char* caps;
  // With a null field the caps name alone decides; otherwise the field has to be present and equal
  // to value.
  const char* field;
  int value;
  const char* code;
  FormatType format;
};

// describe_video takes the first row that matches. A version outside the table, such as wmvversion
// 4, matches no row and ends as FormatType::Other.
constexpr VideoCodecRow kVideoCodecs[] = {
    {"video/x-h264", nullptr, 0, "H264", FormatType::VideoInfo2},
    {"video/x-h265", nullptr, 0, "HEVC", FormatType::VideoInfo2},
    {"video/x-vp8", nullptr, 0, "VP80", FormatType::VideoInfo2},
    {"video/x-vp9", nullptr, 0, "VP90", FormatType::VideoInfo2},
    {"video/x-av1", nullptr, 0, "AV01", FormatType::VideoInfo2},
    {"video/x-theora", nullptr, 0, "THEO", FormatType::VideoInfo2},
    {"video/mpeg", "mpegversion", 4, "MP4V", FormatType::VideoInfo},
    {"video/mpeg", "mpegversion", 2, "MPG2", FormatType::MPEG2Video},
    {"video/mpeg", "mpegversion", 1, "MPG1", FormatType::MPEGVideo},
    {"video/x-xvid", nullptr, 0, "XVID", FormatType::VideoInfo},
    {"video/x-divx", "divxversion", 3, "DIV3", FormatType::VideoInfo},
    {"video/x-divx", "divxversion", 4, "DIVX", FormatType::VideoInfo},
    {"video/x-divx", "divxversion", 5, "DX50", FormatType::VideoInfo},
    {"video/x-msmpeg", "msmpegversion", 41, "MPG4", FormatType::VideoInfo},
    {"video/x-msmpeg", "msmpegversion", 42, "MP42", FormatType::VideoInfo},
    {"video/x-msmpeg", "msmpegversion", 43, "MP43", FormatType::VideoInfo},
    {"video/x-wmv", "wmvversion", 1, "WMV1", FormatType::VideoInfo},
    {"video/x-wmv", "wmvversion", 2, "WMV2", FormatType::VideoInfo},
    {"video/x-wmv", "wmvversion", 3, "WMV3", FormatType::VideoInfo},
    {"video/x-h263", nullptr, 0, "H263", FormatType::VideoInfo},
    {"video/x-flash-video", nullptr, 0, "FLV1", FormatType::VideoInfo},
    {"video/x-svq", "svqversion", 1, "SVQ1", FormatType::VideoInfo},
    {"video/x-svq", "svqversion", 3, "SVQ3", FormatType::VideoInfo},
    {"video/x-indeo", "indeoversion", 3, "IV32", FormatType::VideoInfo},
    {"video/x-indeo", "indeoversion", 4, "IV41", FormatType::VideoInfo},
    {"video/x-indeo", "indeoversion", 5, "IV50", FormatType::VideoInfo},
    {"video/x-huffyuv", nullptr, 0, "HFYU", FormatType::VideoInfo},
    {"video/x-ffv", nullptr, 0, "FFV1", FormatType::VideoInfo},
    {"video/x-cinepak", nullptr, 0, "cvid", FormatType::VideoInfo},
    {"video/x-msvideocodec", nullptr, 0, "CRAM", FormatType::VideoInfo},
    {"video/x-dv", nullptr, 0, "dvsd", FormatType::VideoInfo},
    {"image/jpeg", nullptr, 0, "MJPG", FormatType::VideoInfo},
    {"image/png", nullptr, 0, "MPNG", FormatType::VideoInfo},
};

// Raw video: the format, the subtype's name or code, bit count and compression.
struct RawVideoRow {
  const char* format;
  // Each row sets either name or code: a name gives a Named subtype with the row's compression, a
  // code gives a FourCC subtype and goes into biCompression itself.
  const char* name;
  const char* code;
  uint16_t bits;
  uint32_t compression;
};

// Several layouts share one name, so their byte order is lost in the subtype: RGB and BGR both
// become RGB24. RGB16 is the one row with a compression of 3, the same pairing that apply_riff
// reads as RGB565.
constexpr RawVideoRow kRawVideo[] = {
    {"RGB", "RGB24", nullptr, 24, 0},    {"BGR", "RGB24", nullptr, 24, 0},
    {"BGRx", "RGB32", nullptr, 32, 0},   {"RGBx", "RGB32", nullptr, 32, 0},
    {"xRGB", "RGB32", nullptr, 32, 0},   {"xBGR", "RGB32", nullptr, 32, 0},
    {"BGRA", "ARGB32", nullptr, 32, 0},  {"ARGB", "ARGB32", nullptr, 32, 0},
    {"RGB16", "RGB565", nullptr, 16, 3}, {"RGB15", "RGB555", nullptr, 16, 0},
    {"GRAY8", "RGB8", nullptr, 8, 0},    {"YUY2", nullptr, "YUY2", 16, 0},
    {"UYVY", nullptr, "UYVY", 16, 0},    {"YVYU", nullptr, "YVYU", 16, 0},
    {"I420", nullptr, "I420", 12, 0},    {"YV12", nullptr, "YV12", 12, 0},
    {"NV12", nullptr, "NV12", 12, 0},    {"Y41B", nullptr, "Y41B", 12, 0},
    {"Y42B", nullptr, "Y42B", 16, 0},    {"YUV9", nullptr, "YUV9", 9, 0},
    {"YVU9", nullptr, "YVU9", 9, 0},     {"v210", nullptr, "v210", 20, 0},
};

// Compressed sound: the caps, up to two integer fields and the wave format tag.
struct AudioCodecRow {
  const char* caps;
  const char* field1;
  int value1;
  const char* field2;
  int value2;
  uint16_t tag;
};

// Order matters for audio/mpeg, where the narrow rows come first. mpegversion 1 with layer 3 gives
// 0x0055, the same version with layer 2 falls to 0x0050, and mpegversion 4 reaches the open row,
// 0x00FF. Putting the open row first would hide the other two.
constexpr AudioCodecRow kAudioCodecs[] = {
    {"audio/mpeg", "mpegversion", 1, "layer", 3, 0x0055},
    {"audio/mpeg", "mpegversion", 1, nullptr, 0, 0x0050},
    {"audio/mpeg", nullptr, 0, nullptr, 0, 0x00FF},  // AAC
    {"audio/x-ac3", nullptr, 0, nullptr, 0, 0x2000},
    {"audio/ac3", nullptr, 0, nullptr, 0, 0x2000},
    {"audio/x-eac3", nullptr, 0, nullptr, 0, 0x2000},
    {"audio/x-dts", nullptr, 0, nullptr, 0, 0x2001},
    {"audio/x-alaw", nullptr, 0, nullptr, 0, 0x0006},
    {"audio/x-mulaw", nullptr, 0, nullptr, 0, 0x0007},
    {"audio/x-wma", "wmaversion", 1, nullptr, 0, 0x0160},
    {"audio/x-wma", "wmaversion", 2, nullptr, 0, 0x0161},
    {"audio/x-wma", "wmaversion", 3, nullptr, 0, 0x0162},
    {"audio/x-gsm", nullptr, 0, nullptr, 0, 0x0031},
    {"audio/x-opus", nullptr, 0, nullptr, 0, 0x704F},
    {"audio/x-vorbis", nullptr, 0, nullptr, 0, 0x674F},
    {"audio/x-flac", nullptr, 0, nullptr, 0, 0xF1AC},
};

bool field_is(const GstStructure* s, const char* field, int value) {
  if (!field) return true;
  int v = 0;
  return gst_structure_get_int(s, field, &v) && v == value;
}

// The structure is borrowed from the caps, so holder has to stay alive as long as the returned
// pointer is used. Missing or empty caps give null.
const GstStructure* caps_structure(GstDiscovererStreamInfo* info, GstCapsPtr& holder) {
  holder.reset(gst_discoverer_stream_info_get_caps(info));
  if (!holder || gst_caps_get_size(holder.get()) == 0) return nullptr;
  return gst_caps_get_structure(holder.get(), 0);
}

void describe_video(GstDiscovererStreamInfo* info, MediaDetStream& stream) {
  auto* video = GST_DISCOVERER_VIDEO_INFO(info);
  BitmapInfoHeader bih;
  bih.biWidth = int32_t(gst_discoverer_video_info_get_width(video));
  bih.biHeight = int32_t(gst_discoverer_video_info_get_height(video));
  const unsigned depth = gst_discoverer_video_info_get_depth(video);
  // A depth of 0 or above 64 is replaced by 24; a matching raw row overwrites it later.
  bih.biBitCount = uint16_t(depth > 0 && depth <= 64 ? depth : 24);
  GstCapsPtr caps;
  const GstStructure* s = caps_structure(info, caps);
  // Without caps the name is empty, so it matches no row and field_is is never reached with a null
  // structure.
  const char* name = s ? gst_structure_get_name(s) : "";
  // A size the detector could not read: the type is known, its format is not.
  const bool sized = bih.biWidth > 0 && bih.biHeight > 0;
  if (std::strcmp(name, "video/x-raw") == 0) {
    const char* format = gst_structure_get_string(s, "format");
    for (const RawVideoRow& row : kRawVideo) {
      // A missing or unlisted format matches nothing: the stream stays VideoInfo with its subtype
      // unnamed and the bit count set above.
      if (!format || std::strcmp(format, row.format) != 0) continue;
      bih.biBitCount = row.bits;
      if (row.name) {
        stream.subtype = {MediaSubtype::Named, row.name, 0};
        bih.biCompression = row.compression;
      } else {
        const uint32_t code = FourCCOf(row.code);
        stream.subtype = {MediaSubtype::FourCC, {}, code};
        bih.biCompression = code;
      }
      break;
    }
    stream.format = FormatType::VideoInfo;
    if (sized) stream.video = bih;
    return;
  }
  for (const VideoCodecRow& row : kVideoCodecs) {
    if (std::strcmp(name, row.caps) != 0 || !field_is(s, row.field, row.value)) continue;
    const uint32_t code = FourCCOf(row.code);
    // The code goes into the header for the two MPEG types as well, although their subtype is
    // given by name: MPEG-2 carries MPG2 in biCompression and MPEG2_VIDEO as its subtype.
    bih.biCompression = code;
    stream.format = row.format;
    if (row.format == FormatType::MPEG2Video)
      stream.subtype = {MediaSubtype::Named, "MPEG2_VIDEO", 0};
    else if (row.format == FormatType::MPEGVideo)
      stream.subtype = {MediaSubtype::Named, "MPEG1Payload", 0};
    else
      stream.subtype = {MediaSubtype::FourCC, {}, code};
    if (sized) stream.video = bih;
    return;
  }
  // A codec without a code of its own: the type is known, its format is not.
  stream.format = FormatType::Other;
}

// Audio gets a format block even when its codec is not in the table; wFormatTag then keeps the
// value WaveFormatEx starts with, and the subtype repeats it.
void describe_audio(GstDiscovererStreamInfo* info, MediaDetStream& stream) {
  auto* audio = GST_DISCOVERER_AUDIO_INFO(info);
  WaveFormatEx wfx;
  wfx.nChannels = uint16_t(gst_discoverer_audio_info_get_channels(audio));
  wfx.nSamplesPerSec = gst_discoverer_audio_info_get_sample_rate(audio);
  GstCapsPtr caps;
  const GstStructure* s = caps_structure(info, caps);
  const char* name = s ? gst_structure_get_name(s) : "";
  if (std::strcmp(name, "audio/x-raw") == 0) {
    GstAudioInfo raw;
    if (gst_audio_info_from_caps(&raw, caps.get())) {
      // The tag is what separates float from integer samples of equal width: F32LE gives 0x0003
      // with 32 bits, S32LE gives 0x0001 with 32 bits.
      wfx.wFormatTag = GST_AUDIO_INFO_IS_FLOAT(&raw) ? 0x0003 : 0x0001;
      // Width is the stored size, not the significant bits: S24_32LE gives 32.
      wfx.wBitsPerSample = uint16_t(GST_AUDIO_INFO_WIDTH(&raw));
    } else {
      wfx.wFormatTag = 0x0001;
      wfx.wBitsPerSample = uint16_t(gst_discoverer_audio_info_get_depth(audio));
    }
  } else {
    for (const AudioCodecRow& row : kAudioCodecs) {
      if (std::strcmp(name, row.caps) != 0 || !field_is(s, row.field1, row.value1) ||
          !field_is(s, row.field2, row.value2))
        continue;
      wfx.wFormatTag = row.tag;
      break;
    }
    wfx.wBitsPerSample = uint16_t(gst_discoverer_audio_info_get_depth(audio));
  }
  stream.subtype = {MediaSubtype::WaveTag, {}, wfx.wFormatTag};
  stream.format = FormatType::WaveFormatEx;
  stream.audio = wfx;
}

// The literal header of an AVI or WAV stream replaces what the caps say.
void apply_riff(const RiffStream& riff, MediaDetStream& stream) {
  if (riff.kind == RiffStream::kVideo) {
    stream.format = FormatType::VideoInfo;
    stream.video = riff.video;
    // A stream header without a format block also drops the block made from the caps, and the
    // handler code is then what the subtype is made from.
    if (!riff.video) {
      stream.subtype = {MediaSubtype::FourCC, {}, riff.fccHandler};
      return;
    }
    const BitmapInfoHeader& bih = *riff.video;
    const bool rgb = bih.biCompression == 0 || bih.biCompression == 3;
    if (rgb) {
      static constexpr struct {
        uint16_t bits;
        const char* name;
      } kRgb[] = {{1, "RGB1"},    {4, "RGB4"},   {8, "RGB8"},
                  {16, "RGB555"}, {24, "RGB24"}, {32, "RGB32"}};
      QString name;
      for (const auto& row : kRgb)
        if (row.bits == bih.biBitCount) name = row.name;
      // Sixteen bits are ambiguous: compression 0 leaves RGB555 from the table, 3 changes it to
      // RGB565. A bit count the table lacks, such as 2, leaves the name empty.
      if (bih.biCompression == 3 && bih.biBitCount == 16) name = "RGB565";
      stream.subtype = {MediaSubtype::Named, name, 0};
    } else {
      stream.subtype = {MediaSubtype::FourCC, {}, bih.biCompression};
    }
  } else if (riff.kind == RiffStream::kAudio) {
    stream.format = FormatType::WaveFormatEx;
    stream.audio = riff.audio;
    stream.subtype = {MediaSubtype::WaveTag, {}, riff.audio ? riff.audio->wFormatTag : 0u};
  }
}

// An MPEG program stream's length runs from its first time stamp to the start
// of its last frame: the frame's own time is added (ns), as for the graph.
GstClockTime program_stream_tail(GstDiscovererInfo* info) {
  GObjectPtr<GstDiscovererStreamInfo> top(gst_discoverer_info_get_stream_info(info));
  GstCapsPtr caps;
  const GstStructure* s = top ? caps_structure(top.get(), caps) : nullptr;
  gboolean system = FALSE;
  // The result is 0 for anything but a program stream with a known frame rate, so the caller can
  // add it unconditionally.
  if (!s || std::strcmp(gst_structure_get_name(s), "video/mpeg") != 0 ||
      !gst_structure_get_boolean(s, "systemstream", &system) || !system)
    return 0;
  GList* videos = gst_discoverer_info_get_video_streams(info);
  GstClockTime tail = 0;
  if (videos) {
    auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
    const unsigned num = gst_discoverer_video_info_get_framerate_num(video);
    const unsigned den = gst_discoverer_video_info_get_framerate_denom(video);
    // The frame rate is inverted to get a duration: 25/1 gives 40,000,000 ns and 30000/1001 gives
    // 33,366,666 ns. The first video stream sets the rate. A zero in either part leaves the tail
    // at 0.
    if (num > 0 && den > 0) tail = gst_util_uint64_scale_int(GST_SECOND, int(den), int(num));
  }
  gst_discoverer_stream_info_list_free(videos);
  return tail;
}

}  // namespace

// A path that is not a regular file is turned away before discovery starts. Any result other than
// OK gives -1, missing plugins included, while MediaDetStreams still reports such a file as
// opened. Subtitle streams are not counted: one video, two audio and one subtitle stream give 3.
int MediaDetOutputStreams(const QString& file_name) {
  if (!QFileInfo(file_name).isFile()) return -1;
  GObjectPtr<GstDiscovererInfo> info = discover(file_name);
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

MediaDetResult MediaDetStreams(const QString& file_name) {
  MediaDetResult result;
  GObjectPtr<GstDiscovererInfo> info = discover(file_name);
  if (!info) return result;
  const GstDiscovererResult outcome = gst_discoverer_info_get_result(info.get());
  // One length serves every stream of the file; -1 stays when the duration is missing, zero or too
  // long. A program stream of 10 s at 25 frames per second gives 10.04.
  double length = -1;
  const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
  // A length beyond a year is a header the detector misread.
  if (GST_CLOCK_TIME_IS_VALID(duration) && duration > 0 && duration < kLongestLength)
    length = double(duration + program_stream_tail(info.get())) / GST_SECOND;

  const std::optional<std::vector<RiffStream>> riff = ReadRiffStreams(file_name);
  // These point into riff, which has to stay alive and unchanged until the loop below ends.
  std::vector<const RiffStream*> riff_video, riff_audio;
  if (riff)
    for (const RiffStream& r : *riff) {
      if (r.kind == RiffStream::kVideo) riff_video.push_back(&r);
      if (r.kind == RiffStream::kAudio) riff_audio.push_back(&r);
    }
  size_t video_seen = 0, audio_seen = 0;

  GList* list = gst_discoverer_info_get_stream_list(info.get());
  for (GList* l = list; l; l = l->next) {
    auto* stream_info = GST_DISCOVERER_STREAM_INFO(l->data);
    MediaDetStream stream;
    stream.length = length;
    if (GST_IS_DISCOVERER_VIDEO_INFO(stream_info)) {
      stream.major = MajorType::Video;
      describe_video(stream_info, stream);
      // The n-th video stream takes the n-th video header. The counter advances even when no
      // header is left, and such a stream keeps the description from its caps.
      if (video_seen < riff_video.size()) apply_riff(*riff_video[video_seen], stream);
      ++video_seen;
    } else if (GST_IS_DISCOVERER_AUDIO_INFO(stream_info)) {
      stream.major = MajorType::Audio;
      describe_audio(stream_info, stream);
      if (audio_seen < riff_audio.size()) apply_riff(*riff_audio[audio_seen], stream);
      ++audio_seen;
    } else if (GST_IS_DISCOVERER_SUBTITLE_INFO(stream_info)) {
      stream.major = MajorType::Text;
      stream.format = FormatType::Other;
    } else {
      continue;  // the container itself
    }
    result.streams.push_back(stream);
  }
  gst_discoverer_stream_info_list_free(list);

  const bool read = outcome == GST_DISCOVERER_OK || outcome == GST_DISCOVERER_MISSING_PLUGINS;
  // A RIFF header that lists no stream is a file without streams, which the
  // discoverer reports as an error.
  const bool no_streams = riff && riff->empty() && result.streams.empty();
  // Streams found before a timeout or an error are enough to call the file opened. Missing plugins
  // count as read, because caps can describe a stream that has no decoder here.
  if (read || no_streams || !result.streams.empty()) result.status = MediaDetResult::Opened;
  if (!read && result.streams.empty()) result.streams.clear();
  return result;
}

}  // namespace dshow
