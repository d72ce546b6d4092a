#pragma once
// TStringList: an ordered list of 8-bit lines, as the component library's.
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace rtl {

// Raised for an index outside the list: "List index out of bounds (%d)".
class EStringListError : public Exception { using Exception::Exception; };

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<AnsiString> lines) : items_(lines) {}

    int Count() const { return static_cast<int>(items_.size()); }
    const AnsiString& operator[](int i) const { return items_[Checked(i, Count() - 1)]; }
    AnsiString& operator[](int i) { return items_[Checked(i, Count() - 1)]; }
    int Add(AnsiString s) { items_.push_back(std::move(s)); return Count() - 1; }
    void Insert(int i, AnsiString s) { items_.insert(items_.begin() + Checked(i, Count()), std::move(s)); }
    void Delete(int i) { items_.erase(items_.begin() + Checked(i, Count() - 1)); }
    void Clear() { items_.clear(); }
    void Assign(const TStringList& other) { items_ = other.items_; }

    // Every line followed by CR LF (the runtime's Text property).
    AnsiString Text() const;
    // Splits on CR LF, LF or CR.
    void SetText(std::string_view text);

    // name=value access; names match without regard to case. A line without
    // "=" has no name and is never found by one.
    int IndexOfName(std::string_view name) const;
    AnsiString Values(std::string_view name) const;
    void SetValues(std::string_view name, std::string_view value);
    AnsiString Names(int i) const;
    AnsiString ValueFromIndex(int i) const;

    const std::vector<AnsiString>& Lines() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    bool operator==(const TStringList&) const = default;

private:
    // i when 0 <= i <= last, else EStringListError.
    static size_t Checked(int i, int last);
    std::vector<AnsiString> items_;
};

}  // namespace rtl
