#pragma once
// Reading a registry export into keys, as the registry editor's import
// (regedit /S) into an empty registry would: the file's encodings, its
// logical lines and the editor's rules for keys, removals and values. The
// registry API of Registry.h is built on it; nothing else needs it.
#include <map>
#include <string>
#include <string_view>

#include "platform/win/Registry.h"

namespace win {

// Key and value names fold to upper case, as the registry compares them.
std::string FoldRegistryName(std::string_view s);
// "A\B\" and "\A\B" name the key A\B.
std::string NormalizeRegistryKey(std::string_view key);

// Every key of the export under HKEY_LOCAL_MACHINE into keys, by
// normalized path.
void ImportRegistry(std::string_view bytes, std::map<std::string, TRegistryFile::Key>& keys);
// The same from an open file, read to its end; false when a read failed.
bool ImportRegistry(int fd, std::map<std::string, TRegistryFile::Key>& keys);
// Only the values of key (the rest of the file is read and let go); false
// when the key does not exist or a read failed.
bool ImportRegistryKey(int fd, std::string_view key, TRegistryFile::Key& values);

}  // namespace win
