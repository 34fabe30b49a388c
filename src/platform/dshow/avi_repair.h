#pragma once

#include <QString>

namespace dshow {

// Makes an AVI file whose writing was cut off (a full disk) playable, in
// place and without needing room on the disk: a chunk cut short at the end
// is dropped, and the sizes and lengths the multiplexer fills in only when
// it finishes are written from the chunks that are there. The file keeps
// no index; players read it from start to end. Of a file larger than one
// RIFF list, the first list is mended and the rest left as it is. False
// when it is not an AVI file with a header and a data list, or cannot be
// written.
bool RepairUnfinishedAvi(const QString& path);

}  // namespace dshow
