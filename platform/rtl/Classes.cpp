#include "platform/rtl/Classes.h"

namespace rtl {

size_t TStringList::Checked(int i, int last) {
    if (i < 0 || i > last) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    return static_cast<size_t>(i);
}

AnsiString TStringList::Text() const {
    AnsiString r;
    for (const auto& s : items_) {
        r += s;
        r += "\r\n";
    }
    return r;
}

void TStringList::SetText(std::string_view text) {
    items_.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            items_.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) items_.emplace_back(text.substr(start));
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const auto& s = items_[static_cast<size_t>(i)];
        auto eq = s.find('=');
        if (eq != AnsiString::npos && SameText(std::string_view(s).substr(0, eq), name)) return i;
    }
    return -1;
}

AnsiString TStringList::Names(int i) const {
    const auto& s = (*this)[i];
    auto eq = s.find('=');
    return eq == AnsiString::npos ? AnsiString() : s.substr(0, eq);
}

AnsiString TStringList::ValueFromIndex(int i) const {
    const auto& s = (*this)[i];
    auto eq = s.find('=');
    return eq == AnsiString::npos ? AnsiString() : s.substr(eq + 1);
}

AnsiString TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? AnsiString() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    AnsiString line = AnsiString(name) + "=" + AnsiString(value);
    if (i < 0) {
        if (!value.empty()) items_.push_back(std::move(line));
    } else if (value.empty()) {
        Delete(i);
    } else {
        items_[static_cast<size_t>(i)] = std::move(line);
    }
}

}  // namespace rtl
