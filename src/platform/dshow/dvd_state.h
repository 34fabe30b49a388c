#pragma once

// The DVD navigator's state in a bookmark file: a compound file (structured
// storage) whose root holds one stream "BookMark". The stream is our
// navigator's state object as the stream persistence writes it: its class
// identifier, then its data, little-endian:
//   0  16 bytes  class identifier {F5ED0DDB-2A5A-4DFC-BF05-96B3C39FF671}
//  16  u32       layout, 1
//  20  16 bytes  the disc's identity (the digest of its IFO files)
//  36  u16       title (0: a menu)
//  38  u16       chapter
//  40  u32       seconds into the title
//  44  u8        domain (DVD_DOMAIN)
//  45  u8        audio stream
//  46  u8        subpicture stream (255: none)
//  47  u8        0

#include <QString>

#include "platform/dshow/dvd_control.h"

namespace dshow {

inline constexpr const char* kBookmarkStream = "BookMark";
inline constexpr int kDvdStateSize = 48;

enum class BookmarkResult { Ok, Missing, Unreadable, OtherLayout };

// Writes a new compound file beside `path` and puts it in its place in one
// step, so an older bookmark stays whole until the new one is complete.
// False with the reason when it cannot be written.
bool SaveDvdState(const QString& path, const TDvdState& state, QString* error);

// Reads the state back; anything but Ok leaves `state` as it was.
BookmarkResult LoadDvdState(const QString& path, TDvdState* state);

}  // namespace dshow
