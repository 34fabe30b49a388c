// A line of lang.pak as the language selector decodes it: UTF-8 when it is
// valid UTF-8, else one character per byte through the language's code page.

#include <QStringDecoder>

#include "app/language.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const kLanguages[] = {"Romanian", "Russian", "Spanish", "english", ""};
  const QString language = QString::fromLatin1(in.PickValueInArray(kLanguages));
  const QByteArray line = zolfuzz::TakeBytes(in, 4096);
  const QString text = DecodePackLine(line, language);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString as_utf8 = utf8.decode(line);
  if (!utf8.hasError())
    FUZZ_CHECK(text == as_utf8, line);
  else
    FUZZ_CHECK(text.size() == line.size(), line);
  return 0;
}
