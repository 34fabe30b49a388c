// Media details read without playing: agreement with ffprobe on real files,
// the literal AVI and WAV header fields, codec names, clock texts, and
// files that are missing, unreadable, truncated or lying about their sizes.
#include "playback/media_details.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "platform/dshow/riff_header.h"
#include "support/folders.h"
#include "support/media.h"
#include "support/probe.h"

using namespace testsupport;

namespace {

const QStringList kVideoSource = {"-f", "lavfi", "-i", "testsrc=duration=3.4:size=320x240:rate=25"};
const QStringList kAudioSource = {
    "-f", "lavfi", "-i", "sine=frequency=440:duration=3.4:sample_rate=44100", "-ac", "2"};

struct Made {
  const char* name;
  QStringList args;
  // Literal fields the details must hold.
  const char* fourcc;
  const char* compressor;
  const char* audio_format;
};

std::vector<Made> made_files() {
  const QStringList av = kVideoSource + kAudioSource;
  return {
      {"xvid_mp3.avi", av + QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"},
       "XVID", "XVID MPEG-4", "MPEG Layer-3"},
      {"h264_aac.mp4", av + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
       "H264", "Intel Conferencing", "Unknown"},
      {"vp9_opus.mkv",
       av + QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a",
                        "libopus"},
       "VP90", "Unknown Codec", "Unknown"},
      {"mpeg2.mpg", av + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}, "", "",
       "MPEG"},
      // Its demuxer's length stops at the last frame's start, 14.98 s.
      {"mpeg2_15s.mpg",
       {"-f", "lavfi", "-i", "testsrc=duration=15.01:size=352x288:rate=25", "-f", "lavfi", "-i",
        "sine=duration=15.01", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"},
       "",
       "",
       "MPEG"},
      {"pcm.wav", kAudioSource + QStringList{"-c:a", "pcm_s16le"}, "", "", "PCM"},
      {"song.mp3", kAudioSource + QStringList{"-c:a", "libmp3lame"}, "", "", "MPEG Layer-3"},
  };
}

// The index of the first occurrence of a four-character chunk id.
int chunk_at(const QByteArray& bytes, const char* id) { return bytes.indexOf(QByteArray(id, 4)); }

// The streams read from a header, as text: kind, frame or sound format.
std::string describe(const std::optional<std::vector<dshow::RiffStream>>& streams) {
  if (!streams) return "-";
  std::string text;
  for (const dshow::RiffStream& s : *streams) {
    if (s.kind == dshow::RiffStream::kVideo) {
      text += "V";
      if (s.video)
        text += " " + std::to_string(s.video->biWidth) + "x" + std::to_string(s.video->biHeight) +
                "/" + std::to_string(s.video->biBitCount);
    } else if (s.kind == dshow::RiffStream::kAudio) {
      text += "A";
      if (s.audio)
        text += " " + std::to_string(s.audio->nChannels) + "ch/" +
                std::to_string(s.audio->nSamplesPerSec);
    } else {
      text += "O";
    }
    text += " ";
  }
  return text;
}

void put_u32(QByteArray& bytes, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(MediaDetails, AgreesWithFfprobeOnKindsSizesRatesAndDuration) {
  for (const Made& m : made_files()) {
    SCOPED_TRACE(m.name);
    const QString path = FfmpegFile(m.name, m.args);
    ASSERT_FALSE(path.isEmpty());
    const Probed probed = Ffprobe(path);
    ASSERT_TRUE(probed.ok);
    const EnumVid d = GetMediaDetails(path);

    EXPECT_EQ(d.videoMajorType == "Video", probed.Has("video"));
    EXPECT_EQ(d.audioMajorType == "Audio", probed.Has("audio"));
    if (const ProbedStream* v = probed.First("video")) {
      // MPEG-2 video keeps its size in its own format block.
      const bool mpeg2 = d.videoSubType == "MPEG2_VIDEO";
      EXPECT_EQ((mpeg2 ? d.mpeg2Width : d.width).toInt(), v->width);
      EXPECT_EQ((mpeg2 ? d.mpeg2Height : d.height).toInt(), v->height);
    } else {
      for (const QString* f :
           {&d.videoSubType, &d.fourCC, &d.width, &d.height, &d.bitDepth, &d.compressor})
        EXPECT_EQ(*f, "");
    }
    if (const ProbedStream* a = probed.First("audio")) {
      EXPECT_EQ(d.sampleRate.toInt(), a->sample_rate);
      EXPECT_EQ(d.channels.toInt(), a->channels);
    }
    EXPECT_EQ(d.duration, SecondsToClock(int(probed.duration)));
    EXPECT_EQ(d.fourCC, m.fourcc);
    EXPECT_EQ(d.compressor, m.compressor);
    EXPECT_EQ(d.audioFormat, m.audio_format);
  }
}

TEST(MediaDetails, AviAndWavHeadersAreReadLiterally) {
  // DivX 5 with MPEG layer-3: codes come from the header, subtypes are unnamed.
  const QString divx = FfmpegFile(
      "divx5.avi", kVideoSource + kAudioSource +
                       QStringList{"-c:v", "mpeg4", "-vtag", "DX50", "-c:a", "libmp3lame"});
  EnumVid d = GetMediaDetails(divx);
  EXPECT_EQ(d.videoMajorType, "Video");
  EXPECT_EQ(d.videoSubType, "");
  EXPECT_EQ(d.otherSubType, "UnKnown ");
  EXPECT_EQ(d.fourCC, "DX50");
  EXPECT_EQ(d.compressor, "DivX 5");
  EXPECT_EQ(d.audioMajorType, "Audio");
  EXPECT_EQ(d.audioFormat, "MPEG Layer-3");
  EXPECT_EQ(d.duration, "00:03");

  // Uncompressed 24-bit RGB.
  const QString rgb =
      FfmpegFile("rgb.avi", {"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5", "-c:v",
                             "rawvideo", "-pix_fmt", "bgr24"});
  d = GetMediaDetails(rgb);
  EXPECT_EQ(d.videoSubType, "RGB24");
  EXPECT_EQ(d.fourCC, "RGB");
  EXPECT_EQ(d.compressor, "Unknown Codec");
  EXPECT_EQ(d.bitDepth, "24");
  EXPECT_EQ(d.width, "64");

  // The same file with a top-down frame: the height keeps its sign.
  QByteArray bytes = ReadFile(rgb);
  const int strf = chunk_at(bytes, "strf");
  ASSERT_GT(strf, 0);
  put_u32(bytes, strf + 8 + 8, uint32_t(-48));
  WriteFile(TempDir() + "topdown.avi", bytes);
  EXPECT_EQ(GetMediaDetails(TempDir() + "topdown.avi").height, "-48");

  // 16-bit stereo PCM at 44100 Hz: the bit rate leaves out the channels.
  d = GetMediaDetails(FfmpegFile("pcm.wav", kAudioSource + QStringList{"-c:a", "pcm_s16le"}));
  EXPECT_EQ(d.audioSubType, "PCM");
  EXPECT_EQ(d.audioFormat, "PCM");
  EXPECT_EQ(d.sampleRate, "44100");
  EXPECT_EQ(d.bitRate, "705600");
  EXPECT_EQ(d.channels, "2");
  EXPECT_EQ(d.videoMajorType, "");
}

TEST(MediaDetails, MissingAndUnreadableFilesGiveTheirMarkerAlone) {
  const struct {
    QString name;
    QString marker;
  } cases[] = {
      {TempDir() + "nothing-here.avi", kFileNotFound},
      {"http://127.0.0.1:9/clip.avi", kFileNotFound},
      {TempDir(), kFileNotFound},
      {"", kFileNotFound},
      {MakeGarbage(TempDir() + "garbage.avi"), kDetailsError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const EnumVid d = GetMediaDetails(c.name);
    EnumVid expected;
    expected.videoMajorType = c.marker;
    EXPECT_EQ(d, expected);
  }
}

TEST(MediaDetails, AFileWithoutStreamsGivesAnEmptyRecord) {
  // An AVI whose header list holds the main header alone.
  QByteArray avih("avih");
  avih += QByteArray("\x38\0\0\0", 4) + QByteArray(56, '\0');
  QByteArray hdrl = "hdrl" + avih;
  QByteArray list = "LIST" + QByteArray(4, '\0') + hdrl;
  put_u32(list, 4, uint32_t(hdrl.size()));
  QByteArray movi = "LIST" + QByteArray("\x04\0\0\0", 4) + "movi";
  QByteArray body = "AVI " + list + movi;
  QByteArray riff = "RIFF" + QByteArray(4, '\0') + body;
  put_u32(riff, 4, uint32_t(body.size()));
  WriteFile(TempDir() + "empty.avi", riff);
  EXPECT_EQ(GetMediaDetails(TempDir() + "empty.avi"), EnumVid());
}

TEST(MediaDetails, ShortFormatBlocksLeaveTheirFieldsEmpty) {
  const QString avi = FfmpegFile(
      "short.avi", kVideoSource + kAudioSource +
                       QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "pcm_s16le"});
  QByteArray bytes = ReadFile(avi);
  // Both format blocks claim 12 bytes: too short for any field they carry.
  int video_strf = chunk_at(bytes, "strf");
  int audio_strf = bytes.indexOf("strf", video_strf + 4);
  ASSERT_GT(audio_strf, video_strf);
  for (int at : {video_strf, audio_strf}) {
    const uint32_t old_size = uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8;
    put_u32(bytes, at + 4, 12);
    // The rest of the old block becomes a chunk the reader skips.
    const int junk = at + 8 + 12;
    bytes.replace(junk, 4, "JUNK");
    put_u32(bytes, junk + 4, old_size - 12 - 8);
  }
  WriteFile(TempDir() + "short-blocks.avi", bytes);
  const auto streams = dshow::ReadRiffStreams(TempDir() + "short-blocks.avi");
  ASSERT_TRUE(streams);
  ASSERT_EQ(streams->size(), 2u);
  EXPECT_FALSE((*streams)[0].video);
  EXPECT_FALSE((*streams)[1].audio);

  const EnumVid d = GetMediaDetails(TempDir() + "short-blocks.avi");
  if (d.videoMajorType != kDetailsError) {
    for (const QString* f : {&d.fourCC, &d.width, &d.height, &d.bitDepth, &d.compressor,
                             &d.audioFormat, &d.sampleRate, &d.bitRate, &d.channels})
      EXPECT_EQ(*f, "");
  }
}

TEST(MediaDetails, StreamsTheDetectorMisreadsLeaveTheirFieldsEmpty) {
  // Matroska with MPEG-4 video and MPEG audio layer II made by GStreamer:
  // the discoverer reports a zero frame size and a length of centuries.
  const QString clip = TempClip("misread.mkv", 2.5, true, true, 176, 144);
  const EnumVid d = GetMediaDetails(clip);
  EXPECT_EQ(d.videoMajorType, "Video");
  EXPECT_EQ(d.audioMajorType, "Audio");
  for (const QString* f : {&d.width, &d.height, &d.fourCC}) EXPECT_NE(*f, "0");
  EXPECT_LE(d.duration.size(), 8) << d.duration.toStdString();
  EXPECT_FALSE(d.duration.startsWith('-'));
}

TEST(MediaDetails, TruncatedAndHostileHeadersNeverReadPastTheEnd) {
  const QString avi = FfmpegFile(
      "whole.avi", kVideoSource + kAudioSource + QStringList{"-c:v", "mpeg4", "-c:a", "mp2"});
  const QByteArray whole = ReadFile(avi);
  const int movi = chunk_at(whole, "movi");
  ASSERT_GT(movi, 0);
  const auto all = dshow::ReadRiffStreams(whole);
  ASSERT_EQ(describe(all), "V 320x240/24 A 2ch/44100 ") << "the whole header";

  // The first `cut` bytes are read with the file's own continuation behind
  // them in memory, and with zeros there: a reader that looked past the end
  // would tell them apart.
  auto read = [](const QByteArray& head, int cut) {
    return dshow::ReadRiffStreams(QByteArray::fromRawData(head.constData(), cut));
  };
  auto read_both = [&](const QByteArray& head, int cut) {
    QByteArray zeros = head.left(cut);
    zeros.append(head.size() - cut, '\0');
    return std::make_pair(describe(read(head, cut)), describe(read(zeros, cut)));
  };
  // Only the header is cut and spoilt: a reader never looks past it.
  const QByteArray header = whole.left(movi + 16);
  for (int cut = 0; cut <= movi + 8; ++cut) {
    const auto [behind, zeros] = read_both(header, cut);
    ASSERT_EQ(behind, zeros) << "cut at " << cut;
    // What a cut header gives is a part of what the whole one gives: its
    // first streams, each with its own kind and format or none.
    if (const auto part = read(header, cut)) {
      ASSERT_LE(part->size(), all->size()) << "cut at " << cut;
      for (size_t i = 0; i < part->size(); ++i) {
        const dshow::RiffStream& p = (*part)[i];
        const dshow::RiffStream& w = (*all)[i];
        // A stream whose own header is cut is of no known kind.
        if (p.kind != dshow::RiffStream::kOther) EXPECT_EQ(p.kind, w.kind) << "cut at " << cut;
        if (p.video || p.audio)
          EXPECT_EQ(describe(std::vector{p}), describe(std::vector{w})) << "cut at " << cut;
      }
    }
    // The same bytes with sizes that claim far more than there is.
    for (int at = 4; at + 4 <= cut; at += 37) {
      QByteArray hostile = header;
      put_u32(hostile, at, 0xFFFFFFF0u);
      const auto [h_behind, h_zeros] = read_both(hostile, cut);
      ASSERT_EQ(h_behind, h_zeros) << "cut at " << cut << ", size at " << at;
    }
  }

  // A file cut inside its header: the detector's marker alone, or the file's
  // own values and nothing made up.
  const EnumVid full = GetMediaDetails(avi);
  WriteFile(TempDir() + "cut.avi", whole.left(movi / 2));
  const EnumVid d = GetMediaDetails(TempDir() + "cut.avi");
  if (d.videoMajorType == kDetailsError) {
    EXPECT_EQ(d.width + d.height + d.fourCC + d.audioFormat + d.sampleRate + d.duration, "");
  } else {
    for (const QString EnumVid::*f :
         {&EnumVid::videoMajorType, &EnumVid::width, &EnumVid::height, &EnumVid::fourCC,
          &EnumVid::bitDepth, &EnumVid::audioFormat, &EnumVid::sampleRate, &EnumVid::channels})
      EXPECT_TRUE((d.*f).isEmpty() || d.*f == full.*f)
          << (d.*f).toStdString() << " for " << (full.*f).toStdString();
  }
}

TEST(MediaDetails, CodecNames) {
  const struct {
    const char* code;
    const char* name;
  } cases[] = {
      {"XVID", "XVID MPEG-4"},
      {"DIV3", "DivX 3"},
      {"H264", "Intel Conferencing"},
      {"WMV3", "Unknown Codec"},
      {"RLE ", "Run Length Encoded"},
      {"RLE8", "Run Length Encoded 8bpp"},
      {"rgb", "Unknown Codec"},
      {"RGB", "Unknown Codec"},
      {"dx50", "DivX 5"},
      {"3IV2", "Video Codec Used - 3IVX"},
      {"ZyGo", "ZyGoVideo"},
      {"xvid ", "Unknown Codec"},
      {"", "Unknown Codec"},
  };
  for (const auto& c : cases) EXPECT_EQ(FourCCToCodecName(c.code), c.name) << c.code;

  // Only ASCII letters are lower-cased: a Latin-1 capital matches nothing.
  EXPECT_EQ(FourCCToCodecName(QString::fromUtf8("XVÍD")), "Unknown Codec");

  // Every key is four characters and different from every other.
  QSet<QString> keys, names;
  for (int i = 0; i < CodecTableSize(); ++i) {
    const QString key = CodecTableRow(i).key;
    EXPECT_EQ(key.size(), 4) << key.toStdString();
    EXPECT_EQ(key, key.toLower());
    keys.insert(key);
    names.insert(CodecTableRow(i).name);
    EXPECT_EQ(FourCCToCodecName(key.toUpper()), CodecTableRow(i).name);
  }
  EXPECT_EQ(CodecTableSize(), 269);
  EXPECT_EQ(keys.size(), 269);
  EXPECT_EQ(names.size(), 183);
}

TEST(MediaDetails, SecondsAsClockText) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{0, "00:00"},       {59, "00:59"},      {60, "01:00"},       {3599, "59:59"},
               {3600, "01:00:00"}, {3661, "01:01:01"}, {86399, "23:59:59"}, {360000, "100:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(SecondsToClock(c.seconds), c.text) << c.seconds;
}
