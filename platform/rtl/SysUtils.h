#pragma once
// The runtime's exception classes and string helpers. Text is 8-bit
// Windows-1252 throughout (AnsiString); conversion to UTF-16 happens only
// at the screen, in platform/win/CodePage.h.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace rtl {

// A hexadecimal digit's value; -1 for anything else.
constexpr int HexDigitValue(char32_t c) {
    return c >= '0' && c <= '9' ? static_cast<int>(c - '0')
         : c >= 'A' && c <= 'F' ? static_cast<int>(c - 'A' + 10)
         : c >= 'a' && c <= 'f' ? static_cast<int>(c - 'a' + 10)
         : -1;
}

using AnsiString = std::string;

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    AnsiString Message;
};

// Raised by conversions such as StrToInt: "'%s' is not a valid integer value".
class EConvertError : public Exception { using Exception::Exception; };
// Raised by the data layers (connection, query, data set).
class EDatabaseError : public Exception { using Exception::Exception; };
// The silent exception: stops an operation without an error box.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
// Raised by the registry layer.
class ERegistryException : public Exception { using Exception::Exception; };

[[noreturn]] inline void Abort() { throw EAbort(); }

// Removes leading and trailing characters at or below the blank (blanks and
// control characters), like the runtime's Trim.
AnsiString Trim(std::string_view s);
// The same, as a view into s (nothing copied).
std::string_view TrimView(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

AnsiString IntToStr(std::int64_t v);
// Decimal, or hexadecimal with a leading "$" (or "0x"); raises EConvertError
// "'<text>' is not a valid integer value" on anything else or on overflow.
std::int32_t StrToInt(std::string_view s);

// ASCII-only case folding, as the ini and identifier comparisons need.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

}  // namespace rtl
