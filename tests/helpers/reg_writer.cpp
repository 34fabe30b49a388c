// Writes to the registry store from a separate process, for the store's
// tests. The hive folder comes from $ZOL_REGISTRY_DIR.
//
//   reg_writer values <key> <prefix> <count>
//       writes <prefix>0 .. <prefix><count-1> (= their number) into <key> of
//       HKEY_CURRENT_USER, one key close per value.
//   reg_writer spin <key> <count>
//       forever: Round += 1 and V0 .. V<count-1> := "round <Round>" in one
//       close; prints "ready" after the first.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/registry/tregistry.h"

using registry::TRegistry;

namespace {

int write_values(const QString& key, const QString& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return 2;
    reg.WriteInteger(prefix + QString::number(i), i);
  }
  return 0;
}

int spin(const QString& key, int count) {
  TRegistry reg;
  if (!reg.OpenKey(key, true)) return 2;
  int round = reg.ValueExists("Round") ? reg.ReadInteger("Round") : 0;
  reg.CloseKey();
  for (bool first = true;; first = false) {
    ++round;
    if (!reg.OpenKey(key, true)) return 2;
    reg.WriteInteger("Round", round);
    const QString text = QStringLiteral("round %1 ").arg(round).leftJustified(64, '.');
    for (int i = 0; i < count; ++i) reg.WriteString("V" + QString::number(i), text);
    reg.CloseKey();
    if (first) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "values") == 0)
    return write_values(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), std::atoi(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "spin") == 0)
    return spin(QString::fromUtf8(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: reg_writer values <key> <prefix> <count> | spin <key> <count>\n");
  return 1;
}
