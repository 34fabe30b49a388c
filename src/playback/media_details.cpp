// Media details: the streams, formats and codec names of a file.
#include "playback/media_details.h"

#include <QFileInfo>
#include <cmath>

#include "platform/dshow/media_det.h"

using dshow::FormatType;
using dshow::MajorType;
using dshow::MediaSubtype;

namespace {

// Chooses which EnumVid field classify_subtype writes the name to: videoSubType, audioSubType or
// otherSubType.
enum class Into { Video, Audio, Other };

// The recognised subtypes: the name shown, the field it goes into, and for
// a subtype made from a code the code ("" for a named one).
struct SubtypeRow {
  // For Named rows this is also the search key, so changing the text shown would stop the subtype
  // from being found.
  const char* name;
  Into into;
  MediaSubtype::Kind kind;
  // Set for FourCC rows and null in the others, so it may be read only after the kind has been
  // checked.
  const char* fourcc;
  // Compared for WaveTag rows only; the other rows hold 0 as a filler.
  uint16_t wave_tag;
};

// Short aliases that keep each table row on one line.
constexpr auto N = MediaSubtype::Named;
constexpr auto F = MediaSubtype::FourCC;
constexpr auto W = MediaSubtype::WaveTag;

// Searched from the top, and the first match wins. The name need not equal the code: "MP42" is
// shown as "MS-MPEG4" and "dvsd" as "dvsd_". Codes are four characters long, so shorter ones are
// padded with a space, as in "rle ".
constexpr SubtypeRow kSubtypes[] = {
    {"CLPL", Into::Video, F, "CLPL", 0},
    {"YUYV", Into::Video, F, "YUYV", 0},
    {"IYUV", Into::Video, F, "IYUV", 0},
    {"YVU9", Into::Video, F, "YVU9", 0},
    {"Y411", Into::Video, F, "Y411", 0},
    {"Y41P", Into::Video, F, "Y41P", 0},
    {"YUY2", Into::Video, F, "YUY2", 0},
    {"YVYU", Into::Video, F, "YVYU", 0},
    {"UYVY", Into::Video, F, "UYVY", 0},
    {"Y211", Into::Video, F, "Y211", 0},
    {"YV12", Into::Video, F, "YV12", 0},
    {"CLJR", Into::Video, F, "CLJR", 0},
    {"IF09", Into::Video, F, "IF09", 0},
    {"CPLA", Into::Video, F, "CPLA", 0},
    {"MJPG", Into::Video, F, "MJPG", 0},
    {"TVMJ", Into::Video, F, "TVMJ", 0},
    {"WAKE", Into::Video, F, "WAKE", 0},
    {"CFCC", Into::Video, F, "CFCC", 0},
    {"IJPG", Into::Video, F, "IJPG", 0},
    {"Plum", Into::Video, F, "Plum", 0},
    {"DVCS", Into::Video, F, "DVCS", 0},
    {"DVSD", Into::Video, F, "DVSD", 0},
    {"MDVF", Into::Video, F, "MDVF", 0},
    {"RGB1", Into::Video, N, nullptr, 0},
    {"RGB4", Into::Video, N, nullptr, 0},
    {"RGB8", Into::Video, N, nullptr, 0},
    {"RGB565", Into::Video, N, nullptr, 0},
    {"RGB555", Into::Video, N, nullptr, 0},
    {"RGB24", Into::Video, N, nullptr, 0},
    {"RGB32", Into::Video, N, nullptr, 0},
    {"ARGB32", Into::Video, N, nullptr, 0},
    {"Overlay", Into::Video, N, nullptr, 0},
    {"MPEG1Packet", Into::Video, N, nullptr, 0},
    {"MPEG1Payload", Into::Video, N, nullptr, 0},
    {"MPEG1System", Into::Video, N, nullptr, 0},
    {"MPEG1VideoCD", Into::Video, N, nullptr, 0},
    {"MPEG1Video", Into::Video, N, nullptr, 0},
    {"Avi", Into::Video, N, nullptr, 0},
    {"Asf", Into::Video, N, nullptr, 0},
    {"QTMovie", Into::Video, N, nullptr, 0},
    {"QTRpza", Into::Video, F, "rpza", 0},
    {"QTSmc", Into::Video, F, "smc ", 0},
    {"QTRle", Into::Video, F, "rle ", 0},
    {"QTJpeg", Into::Video, F, "jpeg", 0},
    {"dvsd_", Into::Video, F, "dvsd", 0},
    {"dvhd", Into::Video, F, "dvhd", 0},
    {"dvsl", Into::Video, F, "dvsl", 0},
    {"DssVideo", Into::Video, N, nullptr, 0},
    {"VPVideo", Into::Video, N, nullptr, 0},
    {"VPVBI", Into::Video, N, nullptr, 0},
    {"AnalogVideo_NTSC_M", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_B", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_D", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_G", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_H", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_I", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_M", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_N", Into::Video, N, nullptr, 0},
    {"AnalogVideo_PAL_N_COMBO", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_B", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_D", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_G", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_H", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_K", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_K1", Into::Video, N, nullptr, 0},
    {"AnalogVideo_SECAM_L", Into::Video, N, nullptr, 0},
    {"MPEG2_VIDEO", Into::Video, N, nullptr, 0},
    {"MPEG2_PROGRAM", Into::Video, N, nullptr, 0},
    {"MPEG2_TRANSPORT", Into::Video, N, nullptr, 0},
    {"DVD_SUBPICTURE", Into::Video, N, nullptr, 0},
    {"MS-MPEG4", Into::Video, F, "MP42", 0},
    {"DIVX", Into::Video, F, "DIVX", 0},
    {"MPEG1AudioPayload", Into::Audio, W, nullptr, 0x0050},
    {"MPEG1Audio", Into::Audio, N, nullptr, 0},
    {"PCMAudio_Obsolete", Into::Audio, N, nullptr, 0},
    {"PCM", Into::Audio, W, nullptr, 0x0001},
    {"WAVE", Into::Audio, N, nullptr, 0},
    {"AU", Into::Audio, N, nullptr, 0},
    {"AIFF", Into::Audio, N, nullptr, 0},
    {"DRM_Audio", Into::Audio, W, nullptr, 0x0009},
    {"DOLBY_AC3_SPDIF", Into::Audio, W, nullptr, 0x0092},
    {"RAW_SPORT", Into::Audio, W, nullptr, 0x0240},
    {"SPDIF_TAG_241h", Into::Audio, W, nullptr, 0x0241},
    {"DssAudio", Into::Audio, N, nullptr, 0},
    {"MPEG2_AUDIO", Into::Audio, N, nullptr, 0},
    {"DOLBY_AC3", Into::Audio, N, nullptr, 0},
    {"DVD_LPCM_AUDIO", Into::Audio, N, nullptr, 0},
    {"DTS", Into::Audio, N, nullptr, 0},
    {"SDDS", Into::Audio, N, nullptr, 0},
    {"VOXWARE_MetaSound", Into::Audio, W, nullptr, 0x0075},
    {"Line21_BytePair", Into::Other, N, nullptr, 0},
    {"Line21_GOPPacket", Into::Other, N, nullptr, 0},
    {"Line21_VBIRawData", Into::Other, N, nullptr, 0},
    {"IEEE_FLOAT", Into::Other, W, nullptr, 0x0003},
    {"PCI", Into::Other, N, nullptr, 0},
    {"DSI", Into::Other, N, nullptr, 0},
    {"PROVIDER", Into::Other, N, nullptr, 0},
};
// Stops the build if a row is lost or added by accident; change the count together with the table.
static_assert(std::size(kSubtypes) == 97);

// Names for the format tag in a stream's audio header. This table is separate from kSubtypes, and
// the two can differ for one tag: 0x0050 is "MPEG1AudioPayload" as a subtype but "MPEG" as an
// audio format.
struct WaveTagRow {
  uint16_t tag;
  const char* name;
};

// Tags are unique but names are not: 0x0062 and 0x0075 both give "VOXWARE", so a name cannot be
// turned back into its tag.
constexpr WaveTagRow kWaveTags[] = {
    {0x0001, "PCM"},
    {0x0002, "ADPCM"},
    {0x0003, "IEEE_FLOAT"},
    {0x0005, "IBM_CVSD"},
    {0x0006, "ALAW"},
    {0x0007, "MULAW"},
    {0x0010, "OKI_ADPCM"},
    {0x0011, "DVI_ADPCM"},
    {0x0012, "MEDIASPACE_ADPCM"},
    {0x0013, "SIERRA_ADPCM"},
    {0x0014, "G723_ADPCM"},
    {0x0015, "DIGISTD"},
    {0x0016, "DIGIFIX"},
    {0x0017, "DIALOGIC_OKI_ADPCM"},
    {0x0018, "MEDIAVISION_ADPCM"},
    {0x0020, "YAMAHA_ADPCM"},
    {0x0021, "SONARC"},
    {0x0022, "DSPGROUP_TRUESPEECH"},
    {0x0023, "ECHOSC1"},
    {0x0024, "AUDIOFILE_AF36"},
    {0x0025, "APTX"},
    {0x0026, "AUDIOFILE_AF10"},
    {0x0030, "DOLBY_AC2"},
    {0x0031, "GSM610"},
    {0x0032, "MSNAUDIO"},
    {0x0033, "ANTEX_ADPCME"},
    {0x0034, "CONTROL_RES_VQLPC"},
    {0x0035, "DIGIREAL"},
    {0x0036, "DIGIADPCM"},
    {0x0037, "CONTROL_RES_CR10"},
    {0x0038, "NMS_VBXADPCM"},
    {0x0039, "CS_IMAADPCM"},
    {0x003A, "ECHOSC3"},
    {0x003B, "ROCKWELL_ADPCM"},
    {0x003C, "ROCKWELL_DIGITALK"},
    {0x003D, "XEBEC"},
    {0x0040, "G721_ADPCM"},
    {0x0041, "G728_CELP"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG Layer-3"},
    {0x0060, "CIRRUS"},
    {0x0061, "ESPCM"},
    {0x0062, "VOXWARE"},
    {0x0063, "CANOPUS_ATRAC"},
    {0x0064, "G726_ADPCM"},
    {0x0065, "G722_ADPCM"},
    {0x0066, "DSAT"},
    {0x0067, "DSAT_DISPLAY"},
    {0x0075, "VOXWARE"},
    {0x0080, "SOFTSOUND"},
    {0x0100, "RHETOREX_ADPCM"},
    {0x0200, "CREATIVE_ADPCM"},
    {0x0202, "CREATIVE_FASTSPEECH8"},
    {0x0203, "CREATIVE_FASTSPEECH10"},
    {0x0220, "QUARTERDECK"},
    {0x0300, "FM_TOWNS_SND"},
    {0x0400, "BTV_DIGITAL"},
    {0x1000, "OLIGSM"},
    {0x1001, "OLIADPCM"},
    {0x1002, "OLICELP"},
    {0x1003, "OLISBC"},
    {0x1004, "OLIOPR"},
    {0x1100, "LH_CODEC"},
    {0x1400, "NORRIS"},
    {0x2000, "AC3 Dolby Laboratories, Inc"},
};
// Guards the row count in the same way as the check on kSubtypes.
static_assert(std::size(kWaveTags) == 65);

struct OtherFormatRow {
  FormatType format;
  const char* name;
};

// Formats that are reported by name alone; classify_format reads no size, rate or codec from them.
constexpr OtherFormatRow kOtherFormats[] = {
    {FormatType::DvInfo, "DvInfo"},
    {FormatType::MPEGStreams, "MPEGStreams"},
    {FormatType::DolbyAC3, "DolbyAC3"},
    {FormatType::MPEG2Audio, "MPEG2Audio"},
    {FormatType::DVD_LPCMAudio, "DVD_LPCMAudio"},
};

// Linear search that returns a pointer into the static table, valid for the whole run, or null
// when no row matches. The caller must handle null.
const SubtypeRow* find_subtype(const MediaSubtype& subtype) {
  for (const SubtypeRow& row : kSubtypes) {
    // The kind is compared first because the code of a subtype means different things as a FourCC
    // and as a wave tag, and because fourcc is null in rows of other kinds.
    if (row.kind != subtype.kind) continue;
    switch (subtype.kind) {
      case MediaSubtype::Named:
        // An exact comparison, including upper and lower case.
        if (subtype.name == QLatin1String(row.name)) return &row;
        break;
      case MediaSubtype::FourCC:
        if (dshow::FourCCOf(row.fourcc) == subtype.code) return &row;
        break;
      case MediaSubtype::WaveTag:
        if (row.wave_tag == subtype.code) return &row;
        break;
    }
  }
  return nullptr;
}

// A tag without a row gives "Unknown", even if kSubtypes knows it: 0x0009 is "DRM_Audio" there but
// has no entry here.
QString wave_tag_name(uint16_t tag) {
  for (const WaveTagRow& row : kWaveTags)
    if (row.tag == tag) return QString::fromLatin1(row.name);
  return QStringLiteral("Unknown");
}

// biCompression as text: the four named values, else its four bytes.
QString compression_text(uint32_t code) {
  switch (code) {
    case 0:
      return QStringLiteral("RGB");
    case 1:
      return QStringLiteral("RLE8");
    case 2:
      return QStringLiteral("RLE4");
    case 3:
      return QStringLiteral("BITFIELDS");
  }
  QString text;
  // The lowest byte comes first: 0x58564944 holds 0x44, 0x49, 0x56, 0x58 from the bottom up and
  // becomes "DIVX". Bytes are not checked for being printable.
  for (int i = 0; i < 4; ++i) text += QChar(char16_t((code >> (8 * i)) & 0xFF));
  return text;
}

// Sets one field and leaves the others, so a file with a video and an audio stream ends up with
// both major types filled in.
void classify_major(MajorType major, EnumVid& d) {
  switch (major) {
    case MajorType::Video:
      d.videoMajorType = QStringLiteral("Video");
      break;
    case MajorType::Audio:
      d.audioMajorType = QStringLiteral("Audio");
      break;
    case MajorType::Text:
      d.otherMajorType = QStringLiteral("Text");
      break;
    case MajorType::Other:
      d.otherMajorType = QStringLiteral("Unknown");
      break;
  }
}

void classify_subtype(const MediaSubtype& subtype, EnumVid& d) {
  const SubtypeRow* row = find_subtype(subtype);
  if (!row) {
    // An unrecognised subtype is recorded here even for a video or audio stream, whose own subtype
    // field then keeps its previous value.
    d.otherSubType = QStringLiteral("UnKnown ");
    return;
  }
  const QString name = QString::fromLatin1(row->name);
  // The table row decides the field, not the stream's major type: "IEEE_FLOAT" is audio data but
  // goes to otherSubType.
  switch (row->into) {
    case Into::Video:
      d.videoSubType = name;
      break;
    case Into::Audio:
      d.audioSubType = name;
      break;
    case Into::Other:
      d.otherSubType = name;
      break;
  }
}

// Copies the header values that suit the stream's format type. A stream that announces a format
// but carries no header changes nothing, so empty fields stay empty and earlier values survive.
void classify_format(const dshow::MediaDetStream& s, EnumVid& d) {
  switch (s.format) {
    case FormatType::VideoInfo:
    case FormatType::VideoInfo2:
      if (!s.video) return;
      d.width = QString::number(s.video->biWidth);
      d.height = QString::number(s.video->biHeight);
      d.bitDepth = QString::number(s.video->biBitCount);
      d.fourCC = compression_text(s.video->biCompression);
      // Must follow the line above, since the codec name is looked up from the text just stored in
      // fourCC.
      d.compressor = FourCCToCodecName(d.fourCC);
      return;
    case FormatType::WaveFormatEx:
      if (!s.audio) return;
      d.audioFormat = wave_tag_name(s.audio->wFormatTag);
      d.sampleRate = QString::number(s.audio->nSamplesPerSec);
      d.bitRate = QString::number(uint32_t(s.audio->wBitsPerSample * s.audio->nSamplesPerSec));
      d.channels = QString::number(s.audio->nChannels);
      return;
    // MPEG-1 values go to fields of their own, so they cannot overwrite width, height or fourCC
    // from another stream. No compressor name is set.
    case FormatType::MPEGVideo:
      if (!s.video) return;
      d.mpeg1Width = QString::number(s.video->biWidth);
      d.mpeg1Height = QString::number(s.video->biHeight);
      d.mpeg1BitDepth = QString::number(s.video->biBitCount);
      d.mpeg1FourCC = compression_text(s.video->biCompression);
      return;
    // Kept apart from both the plain and the MPEG-1 fields, again without a compressor name.
    case FormatType::MPEG2Video:
      if (!s.video) return;
      d.mpeg2Width = QString::number(s.video->biWidth);
      d.mpeg2Height = QString::number(s.video->biHeight);
      d.mpeg2BitDepth = QString::number(s.video->biBitCount);
      d.mpeg2FourCC = compression_text(s.video->biCompression);
      return;
    // The remaining formats carry no header values to copy and are just named by the search below.
    default:
      break;
  }
  for (const OtherFormatRow& row : kOtherFormats)
    if (row.format == s.format) {
      d.otherFormat = QString::fromLatin1(row.name);
      return;
    }
  // Reached when the format has neither a case above nor a row in kOtherFormats.
  d.otherFormat = QStringLiteral("Unknown");
}

// Pads to at least two digits and never cuts: 5 gives "05" and 123 stays "123". The sign is
// handled apart so that the padding goes after it: -5 gives "-05".
QString two_digits(int n) {
  if (n < 0) return '-' + two_digits(-n);
  return QString::number(n).rightJustified(2, '0');
}

}  // namespace

// Lets a caller walk the details as a list. The pointers refer to this object's own members, so
// they are valid only while it exists, and a copy needs its own call. A new field must be added
// here and counted in kFieldCount, or the walk will miss it.
std::array<const QString*, EnumVid::kFieldCount> EnumVid::Fields() const {
  return {&otherMajorType, &otherSubType, &videoMajorType, &videoSubType,  &duration,
          &fourCC,         &width,        &height,         &bitDepth,      &compressor,
          &audioMajorType, &audioSubType, &audioFormat,    &spare,         &sampleRate,
          &bitRate,        &channels,     &mpeg1Width,     &mpeg1Height,   &mpeg1BitDepth,
          &mpeg1FourCC,    &mpeg2Width,   &mpeg2Height,    &mpeg2BitDepth, &mpeg2FourCC,
          &otherFormat};
}

// Does not throw or return a flag for a bad file: failure is a marker in videoMajorType with the
// other fields left empty. Callers compare that field with kFileNotFound and kDetailsError before
// using the rest.
EnumVid GetMediaDetails(const QString& file_name) {
  EnumVid d;
  // isFile is false for a directory as well as for a missing path, so both count as not found and
  // the detector is not started.
  if (file_name.isEmpty() || !QFileInfo(file_name).isFile()) {
    d.videoMajorType = kFileNotFound;
    return d;
  }
  const dshow::MediaDetResult det = dshow::MediaDetStreams(file_name);
  // The file exists but the detector could not open it, which is kept distinct from a missing
  // file.
  if (det.status != dshow::MediaDetResult::Opened) {
    d.videoMajorType = kDetailsError;
    return d;
  }
  // Streams share one EnumVid, and a later one overwrites the fields it sets. With two audio
  // tracks, the format, sample rate and channels of the last one remain.
  for (const dshow::MediaDetStream& s : det.streams) {
    // A negative length leaves the duration from an earlier stream in place. Fractions are
    // dropped, not rounded: 3725.9 seconds becomes 3725 and then "01:02:05".
    if (s.length >= 0) d.duration = SecondsToClock(int(std::trunc(s.length)));
    classify_major(s.major, d);
    classify_subtype(s.subtype, d);
    classify_format(s, d);
  }
  return d;
}

// Lowers the code before comparing, so "DIVX" and "divx" find the same row. Keys in the codec
// table must therefore be lower case, or they can never match.
QString FourCCToCodecName(const QString& code) {
  QString lower = code;
  for (QChar& c : lower)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
  for (int i = 0; i < CodecTableSize(); ++i)
    if (lower == QLatin1String(CodecTableRow(i).key))
      return QString::fromLatin1(CodecTableRow(i).name);
  // Also the answer for an empty code, unless the table has an empty key.
  return QStringLiteral("Unknown Codec");
}

// Divides down to whole minutes and hours, keeping the remainders: 125 seconds is 2 minutes and 5
// seconds, shown as "02:05".
QString SecondsToClock(int seconds) {
  const int minutes = seconds / 60;
  const int secs = seconds % 60;
  const int hours = minutes / 60;
  // Below one hour the hours part is left out, so the text has two parts or three: 3599 gives
  // "59:59" and 3600 gives "01:00:00".
  if (hours <= 0) return two_digits(minutes) + ':' + two_digits(secs);
  return two_digits(hours) + ':' + two_digits(minutes % 60) + ':' + two_digits(secs);
}
