/*
 * Looks up one channel's frequency in the machine hive and returns it in Hz, or nothing when the
 * key or the value cannot be read.
 */
#include "platform/dshow/tuning_overrides.h"

#include <string>

#include "platform/dshow/tuner.h"
#include "platform/registry/winreg.h"

namespace dshow {

std::optional<uint32_t> LookupTuningOverride(long channel) {
  using namespace registry;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTuningOverridesKey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  const std::string name = std::to_string(channel);
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LONG result =
      RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value of another type or length counts as no override, just like a missing one.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return std::nullopt;
  return value;
}

}  // namespace dshow
