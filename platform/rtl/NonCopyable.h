#pragma once
// The base of the classes that own something only one object may hold (a
// client handle, a file, a process, a row of the data set): copying one is
// an error at compile time, and each such class says so in its first line.

namespace rtl {

class NonCopyable {
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
};

}  // namespace rtl
