#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <limits>

namespace rtl {

static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

AnsiString Trim(std::string_view s) { return AnsiString(TrimView(s)); }

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

AnsiString TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return AnsiString(s.substr(i));
}

AnsiString TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return AnsiString(s.substr(0, n));
}

AnsiString IntToStr(std::int64_t v) { return std::to_string(v); }

std::int32_t StrToInt(std::string_view text) {
    auto fail = [&]() -> std::int32_t {
        throw EConvertError("'" + AnsiString(text) + "' is not a valid integer value");
    };
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return fail();
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return fail();
    if (base == 16 && !negative) {
        // Hexadecimal literals may use the full 32 bits, as the runtime's do.
        if (value > 0xFFFFFFFFull) return fail();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    if (value > limit) return fail();
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

AnsiString UpperCase(std::string_view s) {
    AnsiString r(s);
    for (auto& c : r) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

AnsiString LowerCase(std::string_view s) {
    AnsiString r(s);
    for (auto& c : r) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace rtl
