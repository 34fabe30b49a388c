// A playlist file (.zpl) loaded in the Playlist Editor: what is read and
// saved again reads back the same.

#include <QDir>
#include <QFileInfo>

#include "fuzz_support.h"
#include "playback/playlist_editor_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = zolfuzz::ScratchFile(QStringLiteral("list.zpl"), zolfuzz::Bytes(data, size));
  const QStringList lines = ReadPlaylistFile(path);
  // Lines that hold a line feed cannot come back as one line.
  for (const QString& line : lines) FUZZ_CHECK(!line.contains(QLatin1Char('\n')), line);
  const QDir dir = QFileInfo(path).absoluteDir();
  const QString again = dir.filePath(QStringLiteral("again.zpl"));
  WritePlaylistFile(again, lines);
  const QStringList back = ReadPlaylistFile(again);
  FUZZ_CHECK(back == lines, lines.join(QLatin1Char('|')) + " != " + back.join(QLatin1Char('|')));
  FUZZ_CHECK(dir.entryList(QDir::Files).size() == 2);
  return 0;
}
