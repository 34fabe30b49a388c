#pragma once

// The codecs of the compressor categories: the installed GStreamer
// encoders whose output the AVI multiplexer takes, plus uncompressed
// video and PCM. Each is named by a "gst" moniker whose id is the element
// factory ("raw" for uncompressed). The settings chosen in a codec's
// settings dialog apply to every encoder made from it afterwards.

#include <QString>
#include <map>
#include <vector>

#include "platform/dshow/devices.h"

typedef struct _GstElement GstElement;
class QDialog;
class QWidget;

namespace dshow {

inline constexpr const char* kRawCodecId = "raw";

// The codecs of one category, by long name (uncompressed last): those that
// encode what a recording gives them here.
std::vector<TMoniker> VideoCompressors();
std::vector<TMoniker> AudioCompressors();

// Whether the moniker names a codec of either category.
bool IsCodecMoniker(const TMoniker& moniker);
// A new encoder (floating) with the codec's stored settings; for
// uncompressed a caps filter of the raw format. Null when not installed.
GstElement* MakeEncoder(const TMoniker& codec, bool video);
// What a recording puts in front of its multiplexer: the encoder, with the
// conversion it needs before it, its output timestamped. Floating; null
// when not installed.
GstElement* MakeEncoderChain(const TMoniker& codec, bool video);

// The stored settings of a codec: property name -> serialised value.
std::map<QString, QString> EncoderSettings(const QString& codec_id);
void SetEncoderSetting(const QString& codec_id, const QString& property, const QString& value);
void ClearEncoderSettings();

// A dialog over the codec's settings (one control per setting, named after
// the property; "OK" keeps them for the next recording, "Cancel" drops the
// changes). False when the codec has no settings. With the test dialogs
// backend the dialog is shown without waiting; OpenEncoderDialog() gives it.
bool ShowEncoderSettings(QWidget* owner, const TMoniker& codec);
QDialog* OpenEncoderDialog();

}  // namespace dshow
