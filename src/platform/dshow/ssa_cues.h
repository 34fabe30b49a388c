#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace dshow {

// One text of a subtitle script: shown from start_ms to end_ms.
struct SsaCue {
  qint64 start_ms = 0;
  qint64 end_ms = 0;
  QString text;
  bool operator==(const SsaCue&) const = default;
};

struct SsaScript {
  std::vector<SsaCue> cues;  // by start time; texts without override blocks
  QString error;             // why nothing can be shown; empty when cues were read
};

// A SubStation Alpha or Advanced SubStation script: "[Script Info]" as its
// first line, after a byte order mark and blank lines.
bool IsSubStation(const QByteArray& head);

// The Dialogue lines of the script's [Events] section, read by the order of
// its Format line. Lines that cannot be read are skipped; when no cue is
// left, error tells why (the first fault met).
SsaScript ParseSubStation(const QString& script);

// The texts as SubRip. Cues that overlap are merged, so every text shown at
// a time is on the screen together.
QByteArray SubRipOf(const std::vector<SsaCue>& cues);

}  // namespace dshow
