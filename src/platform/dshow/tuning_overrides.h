#pragma once

// Where tuning space 0 keeps its frequency overrides (machine hive): one
// REG_DWORD in Hz per channel number, addressed as this path + the number.
namespace dshow {

inline constexpr const char* kTuningOverridesKey =
    "Software\\Microsoft\\TV System Services\\TVAutoTune\\TS0-1\\";

}  // namespace dshow
