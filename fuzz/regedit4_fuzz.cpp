// REGEDIT4 text: whatever parses is written back and reads as the same keys
// and values, and a tree built from the input's bytes writes out and reads
// back unchanged.

#include <QStringList>

#include "fuzz_support.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/regkey.h"

using namespace registry;

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// Compares two keys depth first and stops at the first difference, which it describes in where;
// where is left alone if the trees match. Values and subkeys are compared by position, so a change
// of order counts as a difference even when the contents are the same.
bool same_tree(const RegKey& a, const RegKey& b, QString& where) {
  if (a.Name() != b.Name()) {
    where = QStringLiteral("key name %1 / %2").arg(a.Name(), b.Name());
    return false;
  }
  const auto& va = a.Values();
  const auto& vb = b.Values();
  if (va.size() != vb.size()) {
    where = QStringLiteral("%1: %2 values / %3").arg(a.Name()).arg(va.size()).arg(vb.size());
    return false;
  }
  for (size_t i = 0; i < va.size(); ++i) {
    if (va[i].name != vb[i].name || va[i].type != vb[i].type || va[i].data != vb[i].data) {
      where = QStringLiteral("%1: value '%2' / '%3'").arg(a.Name(), va[i].name, vb[i].name);
      return false;
    }
  }
  const auto sa = a.Subkeys();
  const auto sb = b.Subkeys();
  if (sa.size() != sb.size()) {
    where = QStringLiteral("%1: %2 subkeys / %3").arg(a.Name()).arg(sa.size()).arg(sb.size());
    return false;
  }
  for (size_t i = 0; i < sa.size(); ++i)
    if (!same_tree(*sa[i], *sb[i], where)) return false;
  return true;
}

void check_round_trip(const RegKey& tree) {
  const QByteArray written = WriteRegText(kRoot, tree, true);
  RegKey again;
  QString why;
  // FUZZ_CHECK evaluates its message only after the condition has failed, so why, and where below,
  // are already filled in when they are printed.
  FUZZ_CHECK(BuildHiveTree(written, kRoot, again, why), why + QLatin1Char('\n') + written);
  QString where;
  FUZZ_CHECK(same_tree(tree, again, where), where + QLatin1Char('\n') + written);
  // Writing the tree that was read must give the same bytes, so the written form is stable as well
  // as readable.
  FUZZ_CHECK(WriteRegText(kRoot, again, true) == written, written);

  // A settings export reads back as the same tree too.
  const QByteArray exported = WriteRegExport(kRoot, tree);
  // A fresh tree, because keys left from the first reading could hide ones that the export lost.
  RegKey imported;
  FUZZ_CHECK(BuildHiveTree(exported, kRoot, imported, why), why + QLatin1Char('\n') + exported);
  FUZZ_CHECK(same_tree(tree, imported, where), where + QLatin1Char('\n') + exported);
}

// Names the store accepts: keys without control characters or
// backslashes, values without line breaks.
QString key_name(FuzzedDataProvider& in) {
  // Several of these carry characters that mean something in the file syntax: brackets enclose a
  // key line, and a dash after the opening bracket marks a key for deletion. As names they must
  // come back as plain text.
  static const char* const kWords[] = {"Software", "Brindlewave", "ZOL", "-x", "a]b", "[", " sp "};
  QString name = in.ConsumeBool()
                     ? QString::fromLatin1(kWords[in.ConsumeIntegralInRange<int>(0, 6)])
                     : zolfuzz::TakeText(in, 12);
  QString clean;
  for (QChar c : name)
    if (c.unicode() >= 0x20 && c != QLatin1Char('\\')) clean += c;
  // Only the test for blankness trims; the name keeps its outer blanks, so " sp " stays as it is.
  // A name of nothing but backslashes ends up empty and becomes "k".
  return clean.trimmed().isEmpty() ? QStringLiteral("k") : clean;
}

// Makes up to 24 keys at most three levels down, stopping early when the input runs out. Depth 0
// gives an empty path, meant for values on the root itself.
void build_tree(FuzzedDataProvider& in, RegKey& root) {
  const int ops = in.ConsumeIntegralInRange<int>(0, 24);
  for (int op = 0; op < ops && in.remaining_bytes() > 0; ++op) {
    QStringList path;
    const int depth = in.ConsumeIntegralInRange<int>(0, 3);
    for (int d = 0; d < depth; ++d) path << key_name(in);
    RegKey& node = root.Make(path);
    if (in.ConsumeBool()) continue;  // a key without values
    QString name = zolfuzz::TakeText(in, 16);
    name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    static const DWORD kTypes[] = {REG_SZ,    REG_EXPAND_SZ, REG_BINARY,
                                   REG_DWORD, REG_MULTI_SZ,  REG_NONE};
    // Half the time a known type, otherwise any 32-bit number. The data is not fitted to the type,
    // so a REG_DWORD may come with 3 bytes or 64, and must still survive the round trip.
    const DWORD type = in.ConsumeBool() ? kTypes[in.ConsumeIntegralInRange<int>(0, 5)]
                                        : in.ConsumeIntegral<DWORD>();
    QByteArray data = zolfuzz::TakeBytes(in, 64);
    // Strings with and without a closing NUL both have to come back exactly as stored.
    if (type == REG_SZ && in.ConsumeBool()) data += '\0';
    node.SetValue(name, type, data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text = zolfuzz::Bytes(data, size);

  RegFile file;
  QString why;
  if (!ParseRegText(text, file, &why)) {
    FUZZ_CHECK(!why.isEmpty());
  } else {
    RegKey tree;
    // Text that parses may still not build a tree under kRoot; that is accepted, and only a built
    // tree is checked.
    if (BuildHiveTree(text, kRoot, tree, why)) check_round_trip(tree);
  }

  // Starts again from the first byte, so the tree is built from every input, whether or not it
  // parsed as text.
  FuzzedDataProvider in(data, size);
  RegKey built;
  build_tree(in, built);
  check_round_trip(built);
  return 0;
}
