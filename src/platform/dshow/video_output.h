#pragma once

// Where the overlay renderer's picture goes. Decided once per process:
//
//   XVideo   xvimagesink into a native child window; the X server's adaptor
//            scales the picture (where the server has one)
//   XImage   ximagesink into a native child window, the picture scaled to
//            the window in the pipeline (any X server)
//   Painted  frames painted by Qt (no X display, or ZOL_VIDEO_OUTPUT=painted)
//
// ZOL_VIDEO_OUTPUT=xv|x|painted forces one. The plain renderer always paints.

namespace dshow {

enum class TVideoOutput { Painted, XImage, XVideo };

TVideoOutput OverlayOutput();
// The element that shows the picture, for the debug log ("ximagesink", ...).
const char* VideoOutputName(TVideoOutput output);

}  // namespace dshow
