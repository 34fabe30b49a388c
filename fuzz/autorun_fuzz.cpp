// autorun.inf as the player reads it at start-up.

#include "fuzz_support.h"
#include "platform/vcl/inifile.h"

using vcl::TIniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path =
      zolfuzz::ScratchFile(QStringLiteral("autorun.inf"), zolfuzz::Bytes(data, size));
  TIniFile ini(path);
  const QString file = ini.ReadString("PlayZOL", "file", "").replace('\\', '/');
  FUZZ_CHECK(!file.contains(QLatin1Char('\n')) && !file.contains(QLatin1Char('\r')), file);
  FUZZ_CHECK(!file.contains(QLatin1Char('\\')), file);
  // A flag that is missing or not a number gives the default either way.
  for (const auto& [section, key] : {std::pair{"AutoInstallFilters", "usezolcomp"},
                                     std::pair{"OtherOptions", "startfullscreen"}}) {
    const bool yes = ini.ReadBool(section, key, true);
    const bool no = ini.ReadBool(section, key, false);
    if (!ini.ValueExists(section, key)) FUZZ_CHECK(yes && !no);
    const int a = ini.ReadInteger(section, key, 1), b = ini.ReadInteger(section, key, 2);
    if (a == b) FUZZ_CHECK(yes == no && no == (a != 0));
  }
  return 0;
}
