#pragma once

// The playback benchmark's report: attached as the graph observer when the
// benchmark names a report file, the first painted frame writes
// "first_frame_ms <n>" (from process start) and "picture <w>x<h>" (its size on
// screen); the end of the stream writes the frames painted and received, then
// "done", and quits the program.

#include <QString>

namespace dshow {

void AttachBenchReport(const QString& report_path);

}  // namespace dshow
