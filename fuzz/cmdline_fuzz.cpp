// The command line splitter: what a line splits into, quoted again the way
// the C runtime expects, splits into the same program and arguments.

#include "fuzz_support.h"
#include "platform/win/process.h"

using win::CommandLine;
using win::SplitCommandLine;

namespace {

QString quote_argument(const QString& arg) {
  if (!arg.isEmpty() && !arg.contains(' ') && !arg.contains('\t') && !arg.contains('"')) return arg;
  QString out = QStringLiteral("\"");
  int slashes = 0;
  for (QChar c : arg) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      out += QString(slashes + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out += QString(slashes, '\\');
  out += '"';
  return out;
}

QString join(const CommandLine& line) {
  QString out = QLatin1Char('"') + line.program + QLatin1Char('"');
  for (const QString& arg : line.arguments) out += QLatin1Char(' ') + quote_argument(arg);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(zolfuzz::Bytes(data, size));
  const CommandLine split = SplitCommandLine(text);
  FUZZ_CHECK(!split.program.contains('"'), text);
  const QString again = join(split);
  const CommandLine resplit = SplitCommandLine(again);
  FUZZ_CHECK(resplit == split, text + QStringLiteral("\n -> ") + again);
  return 0;
}
