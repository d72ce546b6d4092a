#pragma once
// A read-only ini reader with the Windows private-profile rules: section and
// key names match without regard to case, values are trimmed of blanks, one
// pair of enclosing quotes is removed, at most 2047 characters of a value are
// read, and a missing file reads as every key absent.
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

namespace win {

using rtl::AnsiString;

class TIniFile {
public:
    // Reads nothing yet: each section is read from the file the first time
    // it is asked for, keeping only that section. A missing or unreadable
    // file, or one that is not a regular file (a FIFO, a device), reads as
    // an empty ini at once. One object serves one thread at a time (the
    // sections read are kept in it).
    // fileName is the file system's name (UTF-8 bytes, as the executable's
    // folder and the environment give it), used as it is.
    explicit TIniFile(const AnsiString& fileName);
    // From text already in memory (what the file reading and the fuzzer use).
    static TIniFile FromText(std::string_view content, const AnsiString& fileName = {});
    ~TIniFile();
    TIniFile(TIniFile&&) noexcept;
    TIniFile& operator=(TIniFile&&) noexcept;

    const AnsiString& FileName() const;
    // An absent key gives def; a key present with an empty value gives "".
    AnsiString ReadString(std::string_view section, std::string_view key, const AnsiString& def) const;
    // True when the file has a header for the section (even with no keys).
    bool SectionExists(std::string_view section) const;
    // True when the section holds a "key=" line for the key.
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The section's keys as written, in file order (repeats included).
    void ReadSection(std::string_view section, rtl::TStringList& keys) const;
    // The section's lines, in file order, each "key as written=value as read".
    void ReadSectionValues(std::string_view section, rtl::TStringList& lines) const;

    struct Impl;

private:
    TIniFile();
    std::unique_ptr<Impl> impl_;
};

}  // namespace win
