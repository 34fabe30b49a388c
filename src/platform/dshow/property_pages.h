#pragma once

// The property pages of capture filters: our own modal dialogs over the
// device interfaces, owned by the window that asks for them and titled
// with the filter's name. Every change reaches the live device at once;
// closing the page keeps what it left there.
//
// With the test dialogs backend a page is shown without waiting (still
// modal to the rest of the program), so a test can reach it through
// OpenPropertyPage(), set its controls and close it.

#include <QString>
#include <functional>

#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/tuner.h"
#include "platform/dshow/video_procamp.h"

class QDialog;
class QWidget;

namespace dshow {

// Whether the interfaces a page shows still belong to an open device; a
// page whose device went away stops using them and disables its controls.
using PageAlive = std::function<bool()>;

// The capture filter: a slider per picture control the device offers
// (named after the control: "Brightness", "Contrast", ...) and the video
// standard ("Standard"). Either interface may be null.
void ShowCaptureFilterPage(QWidget* owner, const QString& title, IAMVideoProcAmp* procamp,
                           IAMAnalogVideoDecoder* decoder, PageAlive alive);
// The crossbar: per output a drop-down ("Output0", ...) of the inputs that
// can be routed to it, routed when chosen.
void ShowCrossbarPage(QWidget* owner, const QString& title, IAMCrossbar* crossbar, PageAlive alive);
// The TV tuner: channel ("Channel"), frequency ("Frequency"), signal
// ("Signal"), tuning space ("TuningSpace") and input type ("InputType").
void ShowTunerPage(QWidget* owner, const QString& title, IAMTVTuner* tuner, PageAlive alive);

// The page open now, null when none.
QDialog* OpenPropertyPage();

// "Video Tuner", "Audio Line", "Video Decoder", ...
QString CrossbarPinName(long physical_type);

}  // namespace dshow
