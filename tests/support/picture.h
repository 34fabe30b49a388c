#pragma once

// Comparing what a window or a sink shows with the colour it should show.

#include <QColor>
#include <cstdlib>

namespace testsupport {

// Pictures that reach the window as sent (the simulated card's colours).
inline constexpr int kRawTolerance = 24;
// Pictures decoded from a clip made by the test (MPEG-4 bars).
inline constexpr int kDecodedTolerance = 45;

// Each of red, green and blue within `tolerance` of the expected one
// (alpha is not compared).
inline bool NearColour(QRgb pixel, QRgb expected, int tolerance) {
  return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
         std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
         std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

}  // namespace testsupport
