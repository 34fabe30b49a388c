#pragma once

#include <QString>
#include <array>

// The technical details of one media file, as text; every field empty
// until a stream of its kind is met.
struct EnumVid {
  QString otherMajorType;  // 0
  QString otherSubType;
  QString videoMajorType;  // also "FILE NOT FOUND" and "ERROR"
  QString videoSubType;
  QString duration;
  QString fourCC;  // 5
  QString width;
  QString height;
  QString bitDepth;
  QString compressor;
  QString audioMajorType;  // 10
  QString audioSubType;
  QString audioFormat;
  QString spare;
  QString sampleRate;
  QString bitRate;  // 15
  QString channels;
  QString mpeg1Width;
  QString mpeg1Height;
  QString mpeg1BitDepth;
  QString mpeg1FourCC;  // 20
  QString mpeg2Width;
  QString mpeg2Height;
  QString mpeg2BitDepth;
  QString mpeg2FourCC;
  QString otherFormat;  // 25

  static constexpr int kFieldCount = 26;
  // The fields in their order.
  std::array<const QString*, kFieldCount> Fields() const;
  bool operator==(const EnumVid&) const = default;
};

inline const QString kFileNotFound = QStringLiteral("FILE NOT FOUND");
inline const QString kDetailsError = QStringLiteral("ERROR");

// The details of the file at a full path, read without playing it; failures
// are reported inside the record.
EnumVid GetMediaDetails(const QString& file_name);
// The display name of a compression code, or "Unknown Codec".
QString FourCCToCodecName(const QString& code);
// Seconds as "mm:ss" below an hour, else "hh:mm:ss".
QString SecondsToClock(int seconds);

// The codec table: its keys and names in table order.
struct CodecName {
  const char* key;
  const char* name;
};
int CodecTableSize();
const CodecName& CodecTableRow(int index);
