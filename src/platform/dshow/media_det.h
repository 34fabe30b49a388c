#pragma once

#include <QString>

namespace dshow {

// The media detector: the number of streams a file holds (video and audio),
// or -1 when the file cannot be read. Blocks for at most a few seconds.
int MediaDetOutputStreams(const QString& file_name);

}  // namespace dshow
