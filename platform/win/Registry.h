#pragma once
// The registry, read only. On this platform HKEY_LOCAL_MACHINE is a file in
// the text format that the Windows registry editor exports ("Windows Registry
// Editor Version 5.00" or "REGEDIT4"), read afresh every time a key is
// opened. Nothing here ever writes or creates a key.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/NonCopyable.h"
#include "platform/rtl/SysUtils.h"

namespace win {

using rtl::AnsiString;

// Value types, with the numbers Windows gives them.
enum : std::uint32_t {
    REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5, REG_LINK = 6, REG_MULTI_SZ = 7, REG_QWORD = 11
};

// The file that holds HKEY_LOCAL_MACHINE: the environment variable
// TERMINAIS_REGISTRY_HKLM when set and not empty, else /etc/terminais/hklm.reg.
AnsiString RegistryFileHKLM();
constexpr const char* kRegistryFileEnv = "TERMINAIS_REGISTRY_HKLM";
constexpr const char* kRegistryFileDefault = "/etc/terminais/hklm.reg";

// One value as Windows stores it: its type and its data bytes (text types
// as UTF-16LE with their terminating NUL, as the editor's hex(2) shows them).
struct TRegValue {
    std::uint32_t Type = REG_NONE;
    std::string Data;
};

// A parsed registry export: the keys under one root, by path without the
// root's name ("SYSTEM\\CurrentControlSet\\..."). Key and value names match
// without regard to case. Every ancestor of a listed key exists as well.
class TRegistryFile {
public:
    struct Key {
        std::map<std::string, TRegValue> Values;  // by upper-cased name; "" is the default value
        // name matches without regard to case; nullptr when missing.
        const TRegValue* FindValue(std::string_view name) const;
    };

    // Parses the bytes of an export: UTF-16LE with its byte-order mark as the
    // editor writes it, UTF-8 with a byte-order mark, or 8-bit Windows-1252.
    // The result is what the registry editor's import (regedit /S) of the
    // file into an empty registry would give; the comparison tier checks it
    // against the editor under Wine. A text whose first line is not one of
    // the two headers holds no keys. Lines it does not understand are
    // skipped; only a hex list continues on the next line after a trailing
    // backslash. "[-key]" removes what came before of the key and its
    // subkeys. Root names other than HKEY_LOCAL_MACHINE are kept apart and
    // never found under it; a key or value whose name Windows-1252 cannot
    // hold is never found.
    static TRegistryFile Parse(std::string_view bytes);
    // Reads and parses a file; a missing or unreadable file, or anything
    // that is not a regular file (a FIFO, a device, a link to /dev/zero),
    // holds no keys.
    static TRegistryFile Load(const AnsiString& path);

    // key: a path under HKEY_LOCAL_MACHINE, with or without a leading "\".
    const Key* FindKey(std::string_view key) const;
    int KeyCount() const { return static_cast<int>(keys_.size()); }

private:
    std::map<std::string, Key> keys_;  // by upper-cased path
};

// The text of a string or expandable-string value, up to its first NUL and
// unexpanded, in Windows-1252 as RegQueryValueExA gives it (best fit). Any
// other type raises rtl::ERegistryException "Invalid data type for '<name>'".
AnsiString RegValueText(const TRegValue& value, const AnsiString& name);
// The same text converted exactly, for a value that names a file or a
// folder: one that Windows-1252 cannot hold raises rtl::ERegistryException
// naming the value and showing its text.
AnsiString RegValueTextExact(const TRegValue& value, const AnsiString& name);

// TRegistry with RootKey HKEY_LOCAL_MACHINE and read-only access.
class TRegistry : private rtl::NonCopyable {
public:
    TRegistry();
    ~TRegistry();

    // Opens an existing key for reading; false when the key (or the file)
    // is missing. Never creates one. The file is read through once, as it is
    // now, and only this key's values are kept.
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool ValueExists(const AnsiString& name) const;
    // REG_SZ and REG_EXPAND_SZ: the text up to its first NUL, unexpanded, in
    // Windows-1252. A missing value (or no open key) gives "". Any other type
    // raises rtl::ERegistryException "Invalid data type for '<name>'".
    AnsiString ReadString(const AnsiString& name) const;
    // ReadString for a value that names a folder or a file: never an
    // approximation (RegValueTextExact).
    AnsiString ReadStringExact(const AnsiString& name) const;

private:
    std::unique_ptr<TRegistryFile::Key> key_;
};

}  // namespace win
