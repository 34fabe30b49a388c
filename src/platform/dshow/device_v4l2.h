#pragma once

// Capture devices over Video4Linux2: the video nodes that capture, with
// their inputs as a crossbar, their standards, their tuner (and the radio
// node of the same card for FM) and their formats; the picture comes
// through v4l2src.

#include <QString>
#include <memory>
#include <vector>

#include "platform/dshow/device.h"

namespace dshow::v4l2 {

// /dev/video* nodes that report video capture, by node number; the
// friendly name is the card name the driver gives.
std::vector<TMoniker> EnumerateCaptureDevices(const QString& dev_dir = QStringLiteral("/dev"));

// Null when the node cannot be opened or does not capture.
std::unique_ptr<CaptureDevice> OpenDevice(const TMoniker& moniker);

}  // namespace dshow::v4l2
