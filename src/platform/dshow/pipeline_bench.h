#pragma once

// The playback benchmark's hook: with ZOL_BENCH_REPORT=<file> set, the
// first painted frame writes "first_frame_ms <n>" (from process start) and
// the end of the stream writes "done" and quits the program.

namespace dshow {

bool bench_enabled();
void bench_first_frame();
void bench_done();

}  // namespace dshow
