/*
 * Resets the registry store and its write refusals, then deletes its folder and recreates it
 * empty.
 */
#include "support/registry.h"

#include <QDir>

#include "platform/registry/store.h"

namespace testsupport {

void FreshRegistry() {
  registry::ResetRegistryStore();
  registry::ClearWriteRefusals();
  QDir(registry::RegistryDir()).removeRecursively();
  QDir().mkpath(registry::RegistryDir());
}

}  // namespace testsupport
