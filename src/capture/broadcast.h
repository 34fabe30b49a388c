#pragma once

namespace dshow {
class TASFWriter;
}

// Adjusts the profile of the writer in its graph: without the copy, sink 0
// (the file) is removed; every video stream gets the frame size and the bit
// rate in kbit/s (x 1024) and asks for YUY2 pictures. Streams of other kinds
// are left as they are.
void TuneAsfProfile(dshow::TASFWriter* writer, bool keep_copy, int width, int height, int kbits);
