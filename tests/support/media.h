#pragma once

// Media fixtures made with GStreamer, and a bounded wait that keeps the
// GUI thread's events (and so the GStreamer bus watches) running.

#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// Writes a clip of the SMPTE colour bars and/or a sine tone. The container
// follows the extension: .mkv (Matroska), else AVI; MPEG-4 video and MPEG
// audio layer II. Returns the path, or an empty string when it failed.
QString MakeClip(const QString& path, double seconds, bool video, bool audio, int width = 320,
                 int height = 240);

// MakeClip into the test's own temporary folder: `name` may hold folders
// below it. Returns the path, or an empty string when it failed.
QString TempClip(const QString& name, double seconds, bool video, bool audio, int width = 320,
                 int height = 240);

// A sound-only file: .wav (PCM), .mp3, else MPEG audio in AVI.
QString MakeAudioOnly(const QString& path, double seconds);

// A file of random bytes (fixed seed, so every run sees the same bytes).
QString MakeGarbage(const QString& path, int bytes = 64 * 1024);

// An 8 s MPEG-4 AVI (made by ffmpeg) with `bytes` seeded random bytes
// overwritten at random places. Seed 92 stretches the video stream's frame
// duration, so the header claims 796 s. Empty when it failed.
QString MakeDamagedAvi(const QString& path, unsigned seed = 92, int bytes = 3000);

// A file made by ffmpeg in the test's own folder: `ffmpeg_args` go between
// "-y" and the output path. Empty when it failed.
QString TempFfmpegFile(const QString& name, const QStringList& ffmpeg_args);

// Processes events until `done` holds or `ms` have passed; the result of
// the last check.
bool WaitUntil(const std::function<bool()>& done, int ms);

}  // namespace testsupport
