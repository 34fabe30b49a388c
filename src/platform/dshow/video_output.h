#pragma once

// Where the overlay renderer's picture goes. Decided once per process:
//
//   Painted  frames painted by Qt (the default)
//   XVideo   xvimagesink into a native child window; the X server's adaptor
//            scales the picture (ZOL_VIDEO_OUTPUT=native where the server
//            has one, or =xv)
//   XImage   ximagesink into a native child window, the picture scaled to
//            the window in the pipeline (ZOL_VIDEO_OUTPUT=native elsewhere,
//            or =x)
//
// The native outputs need an X display; without one the picture is painted.
// The plain renderer always paints.

namespace dshow {

enum class TVideoOutput { Painted, XImage, XVideo };

TVideoOutput OverlayOutput();
// The element that shows the picture, for the debug log ("ximagesink", ...).
const char* VideoOutputName(TVideoOutput output);

}  // namespace dshow
