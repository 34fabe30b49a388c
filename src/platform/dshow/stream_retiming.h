#pragma once

// Damaged AVI stream headers can claim a frame rate far below the one the
// video itself was coded at (an MPEG-4 stream at 25 fps listed as one frame
// every four seconds). The demuxer then stretches every timestamp by the
// same factor. For such streams the coded rate is taken from the stream's
// own configuration (the MPEG-4 video object layer) and the demuxer's
// timestamps, segments, seeks and durations are scaled back to it.

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dshow {

// The frame duration an MPEG-4 Part 2 configuration (the bytes holding a
// video object layer header) codes, in nanoseconds. Nothing when no layer
// header is found or its timing is unknown.
std::optional<GstClockTime> Mpeg4FrameDuration(const uint8_t* data, size_t size);

// The factor a stream's timestamps are stretched by: the header's frame
// duration over the coded one, when the header claims less than a frame a
// second and the coded rate is at least twice as fast; else 1.
double StretchFactor(GstClockTime header_frame, std::optional<GstClockTime> coded_frame);

// Watches a demuxer of a local file for video pads and scales the
// timing of those whose header is stretched.
void RetimeStretchedStreams(GstElement* demuxer);

}  // namespace dshow
