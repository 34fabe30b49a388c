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

// The system calls the device code makes on its nodes. A test swaps in a
// fake card; the picture itself comes through v4l2src, which opens the node
// on its own.
struct SystemCalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* arg);
};
const SystemCalls& RealSystemCalls();
// Used by every device opened afterwards; null restores the real calls.
// The table must outlive those devices.
void SetSystemCalls(const SystemCalls* calls);

}  // namespace dshow::v4l2
