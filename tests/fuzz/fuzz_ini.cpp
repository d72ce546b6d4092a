// The ini reader over arbitrary bytes: every section the text seems to name
// and every key it lists is read back, and the readers must agree with one
// another.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/IniFiles.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Section names as the text writes them, plus the two morvane.ini uses.
std::vector<std::string> SectionNames(std::string_view text) {
    std::vector<std::string> names{"DBConfig", "DBParam", ""};
    size_t pos = 0;
    while (pos < text.size() && names.size() < 64) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open)
            names.emplace_back(line.substr(open + 1, close - open - 1));
        pos = end + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const win::TIniFile ini = win::TIniFile::FromText(text, "morvane.ini");
    const rtl::AnsiString def = "<absent>";

    for (const std::string& section : SectionNames(text)) {
        rtl::TStringList keys, lines;
        ini.ReadSection(section, keys);
        ini.ReadSectionValues(section, lines);
        FUZZ_CHECK(keys.Count() == lines.Count());
        for (int i = 0; i < keys.Count(); ++i) {
            const rtl::AnsiString& key = keys[i];
            FUZZ_CHECK(!key.empty() && key.front() != ';');
            FUZZ_CHECK(ini.ValueExists(section, key));
            FUZZ_CHECK(ini.ReadString(section, key, def).size() <= 2047);
            // The section's line is the key as listed and the value as read
            // with an empty default (a key hidden by an earlier line without
            // "=" reads as that default).
            FUZZ_CHECK(lines[i] == key + "=" + ini.ReadString(section, key, ""));
        }
        // A key that is not there gives the default, trimmed on the right.
        const rtl::AnsiString absent = "\x01no such key\x01";
        if (!ini.ValueExists(section, absent)) FUZZ_CHECK(ini.ReadString(section, absent, def) == def);
        // What ConectaBanco reads.
        (void)ini.ReadString(section, "DataBase", "");
    }
    return 0;
}
