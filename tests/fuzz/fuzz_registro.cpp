// The registry-file reader over arbitrary bytes, as the installation folder
// lookup uses it: parse, open the environment key, read the variable and a
// few other values. A value of a non-text type may raise the registry
// error; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

void ReadValue(const win::TRegistryFile::Key& key, const std::string& name) {
    const win::TRegValue* v = key.FindValue(name);
    if (v == nullptr) return;
    try {
        const std::string text = win::RegValueText(*v, name);
        FUZZ_CHECK(v->Type == win::REG_SZ || v->Type == win::REG_EXPAND_SZ);
        // Up to the first NUL: the text holds none.
        FUZZ_CHECK(text.find('\0') == std::string::npos);
    } catch (const rtl::ERegistryException& e) {
        FUZZ_CHECK(v->Type != win::REG_SZ && v->Type != win::REG_EXPAND_SZ);
        FUZZ_CHECK(e.Message == "Invalid data type for '" + name + "'");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const win::TRegistryFile file = win::TRegistryFile::Parse(bytes);
    static const char* const kKeys[] = {
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
        "\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\",
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
        "SYSTEM",
        "SOFTWARE\\Morvane",
        "",
    };
    const win::TRegistryFile::Key* environment = file.FindKey(kKeys[0]);
    // Leading and trailing backslashes name the same key.
    FUZZ_CHECK(environment == file.FindKey(kKeys[1]));
    // Every ancestor of a listed key exists.
    if (environment != nullptr) {
        FUZZ_CHECK(file.FindKey(kKeys[2]) != nullptr);
        FUZZ_CHECK(file.FindKey(kKeys[3]) != nullptr);
    }
    for (const char* path : kKeys) {
        const win::TRegistryFile::Key* key = file.FindKey(path);
        if (key == nullptr) continue;
        for (const std::string name : {"MORVANEDIR", "morvanedir", "Path", "", "TEMP"}) ReadValue(*key, name);
        // Whatever names the file gave its values, each one reads.
        for (const auto& [folded, value] : key->Values) ReadValue(*key, folded);
    }
    FUZZ_CHECK(file.KeyCount() >= 0);
    return 0;
}
