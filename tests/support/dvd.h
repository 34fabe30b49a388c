#pragma once

// DVD-Video folders made by the test with ffmpeg, spumux and dvdauthor.

#include <QColor>
#include <QRect>
#include <QString>

namespace testsupport {

// The fixture disc: the first play goes to a root menu (a green still) with
// two buttons; each starts its title. Both titles are 9 s, with chapters
// starting at 0, 3 and 6 s, and go back to the menu at their end.
struct DvdFixture {
  QString root;          // the folder holding VIDEO_TS
  QString video_ts_ifo;  // root/VIDEO_TS/VIDEO_TS.IFO
};
inline constexpr int kDvdTitleSeconds = 9;
inline constexpr int kDvdChapterSeconds = 3;
// In the picture's own pixels (720 x 576).
inline constexpr QRect kDvdButton1{80, 200, 240, 160};
inline constexpr QRect kDvdButton2{400, 200, 240, 160};
// The colours of the menu and of the two titles.
inline const QColor kDvdMenuColour{0, 128, 0};
inline const QColor kDvdTitle1Colour{255, 0, 0};
inline const QColor kDvdTitle2Colour{0, 0, 255};

// Makes the disc in `folder` (created); empty root when a tool failed.
DvdFixture MakeDvd(const QString& folder);

}  // namespace testsupport
