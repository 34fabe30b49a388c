#pragma once

// The pipeline of a rendered file or URL: playbin with our sinks.

#include <QString>

#include "platform/dshow/gst_ptr.h"

namespace dshow {

// The audio output slot's test backend (ZOL_NULL_AUDIO=1) sends sound to a
// synchronised null sink.
bool null_audio_requested();

// A fresh (floating) audio sink: fakesink sync=true when null is set,
// else autoaudiosink.
GstElement* make_audio_sink(bool null_audio);

// The sink for video when no renderer is attached.
GstElement* make_null_video_sink();

// A local path becomes a file:// URI; URIs are kept.
QString uri_for(const QString& path_or_uri);
bool is_uri(const QString& path_or_uri);

// Threads for a software video decoder of a picture this size and rate:
// one for standard definition and below, more as the pixel rate grows, at
// most `cpus`. A decoder with every core of the machine holds a frame in
// flight per thread, which costs far more memory and CPU than it gains on a
// small picture. A rate of 0 counts as 25 frames a second; an unknown size
// gets every core.
int DecoderThreadsFor(int width, int height, double frames_per_second, int cpus);

// playbin for the URI, taking ownership of the two sinks (floating).
GstElementPtr make_file_pipeline(const QString& uri, GstElement* video_sink, GstElement* audio_sink,
                                 double volume);

}  // namespace dshow
