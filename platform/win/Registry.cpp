/*
 * Looks up keys and values in a registry export and turns stored string data into Windows-1252
 * text. ImportRegistry and ImportRegistryKey do the parsing: TRegistryFile keeps a map of keys,
 * while TRegistry holds the values of one open key. TRegistry's reads see only what the last
 * successful OpenKeyReadOnly left in key_; both go through StringData and differ in how they
 * convert its UTF-16 result.
 */
#include "platform/win/Registry.h"

#include <cstdlib>

#include "platform/win/CodePage.h"
#include "platform/win/FileNames.h"
#include "platform/win/RegistryImport.h"
#include "platform/win/RegularFile.h"

namespace win {

namespace {

std::u16string StringData(const TRegValue& v, const AnsiString& name) {
    if (v.Type != REG_SZ && v.Type != REG_EXPAND_SZ)
        throw rtl::ERegistryException("Invalid data type for '" + name + "'");
    std::u16string text;
    // Takes whole pairs only, so an odd last byte is dropped and data without a NUL ends at its
    // size: 41 00 42 gives "A".
    for (size_t i = 0; i + 1 < v.Data.size(); i += 2) {
        // Without the unsigned casts a signed char would extend its sign: E9 00 must give 0x00E9,
        // not 0xFFE9.
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v.Data[i]) |
                                           (static_cast<unsigned char>(v.Data[i + 1]) << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

AnsiString RegistryFileHKLM() {
    const char* v = std::getenv(kRegistryFileEnv);
    return v != nullptr && *v != '\0' ? AnsiString(v) : AnsiString(kRegistryFileDefault);
}

TRegistryFile TRegistryFile::Parse(std::string_view bytes) {
    TRegistryFile file;
    ImportRegistry(bytes, file.keys_);
    return file;
}

TRegistryFile TRegistryFile::Load(const AnsiString& path) {
    const FileDescriptor fd(OpenRegularFile(path));
    if (!fd) return TRegistryFile();
    TRegistryFile file;
    // A read error can come after some keys are already stored, so the partial map is dropped for
    // an empty one.
    if (!ImportRegistry(fd.get(), file.keys_)) return TRegistryFile();
    return file;
}

const TRegistryFile::Key* TRegistryFile::FindKey(std::string_view key) const {
    // The path must be folded as the import folded it, or the map lookup misses. The result points
    // into keys_ and lives no longer than this object.
    auto it = keys_.find(NormalizeRegistryKey(key));
    return it == keys_.end() ? nullptr : &it->second;
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    // Closing first means that a failed opening leaves no key open, not the previous one.
    CloseKey();
    // Read afresh on every opening: nothing of the registry is cached. The
    // file is streamed, so only this key's values are kept.
    const FileDescriptor fd(OpenRegularFile(RegistryFileHKLM()));
    if (!fd) return false;
    auto values = std::make_unique<TRegistryFile::Key>();
    if (!ImportRegistryKey(fd.get(), key, *values)) return false;
    key_ = std::move(values);
    return true;
}

void TRegistry::CloseKey() { key_.reset(); }

const TRegValue* TRegistryFile::Key::FindValue(std::string_view name) const {
    // Import stores names folded the same way; an empty name finds the default value.
    auto it = Values.find(FoldRegistryName(name));
    return it == Values.end() ? nullptr : &it->second;
}

bool TRegistry::ValueExists(const AnsiString& name) const {
    return key_ != nullptr && key_->FindValue(name) != nullptr;
}

AnsiString TRegistry::ReadString(const AnsiString& name) const {
    const TRegValue* v = key_ != nullptr ? key_->FindValue(name) : nullptr;
    return v != nullptr ? RegValueText(*v, name) : AnsiString();
}

AnsiString TRegistry::ReadStringExact(const AnsiString& name) const {
    const TRegValue* v = key_ != nullptr ? key_->FindValue(name) : nullptr;
    return v != nullptr ? RegValueTextExact(*v, name) : AnsiString();
}

AnsiString RegValueText(const TRegValue& v, const AnsiString& name) { return Utf16ToAnsi(StringData(v, name)); }

AnsiString RegValueTextExact(const TRegValue& v, const AnsiString& name) {
    const std::u16string text = StringData(v, name);
    AnsiString ansi;
    // Refuses the text instead of letting a best-fit letter name a different file.
    if (!Utf16ToAnsiExact(text, ansi))
        throw rtl::ERegistryException("The value '" + name + "' holds characters that Windows-1252 cannot hold: \"" +
                                      TextForMessage(text) + "\"");
    return ansi;
}

}  // namespace win
