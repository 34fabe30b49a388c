#pragma once

// The registry calls the player makes, over our own file-backed store
// (see store.h). Strings are UTF-8 `const char*`; names of keys and values
// compare without regard to case. Changes made through a key handle become
// durable when the handle is closed.

#include <cstdint>

namespace registry {

using DWORD = uint32_t;
using LONG = int32_t;
using BYTE = uint8_t;
using REGSAM = DWORD;

struct HKEY__;
using HKEY = HKEY__*;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates every missing level of `subkey` below `key` and opens it.
// `disposition` (may be null) tells a new key from an existing one.
LONG RegCreateKeyExA(HKEY key, const char* subkey, DWORD reserved, const char* cls, DWORD options,
                     REGSAM access, void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; a null or empty `subkey` opens `key` itself again.
LONG RegOpenKeyExA(HKEY key, const char* subkey, DWORD options, REGSAM access, HKEY* result);
// A null or empty `name` is the key's default value.
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
// Without a buffer (`data` null) reports the size in `*size`; with a buffer
// too small gives ERROR_MORE_DATA and the size needed. `type` may be null.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegDeleteValueA(HKEY key, const char* name);
// Deletes `subkey` of `key`, which must have no subkeys of its own.
LONG RegDeleteKeyA(HKEY key, const char* subkey);
// Makes the handle's changes durable and releases it.
LONG RegCloseKey(HKEY key);

}  // namespace registry
