#include "platform/vcl/Themes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace vcl {

namespace {
constexpr int kDefaultMajorVersion = 10;

std::optional<int>& MajorOverride() {
    static std::optional<int> v;
    return v;
}
std::optional<bool>& ThemesOverride() {
    static std::optional<bool> v;
    return v;
}
}  // namespace

int Win32MajorVersion() {
    if (MajorOverride()) return *MajorOverride();
    if (const char* text = std::getenv("TERMINAIS_WINVER"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        if (errno == 0 && *end == '\0' && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
    }
    return kDefaultMajorVersion;
}

bool ThemesEnabled() {
    if (ThemesOverride()) return *ThemesOverride();
    const char* text = std::getenv("TERMINAIS_THEMES");
    return text == nullptr || *text == '\0' || std::string_view(text) != "0";
}

void SetWin32MajorVersionForTests(std::optional<int> major) { MajorOverride() = major; }
void SetThemesEnabledForTests(std::optional<bool> enabled) { ThemesOverride() = enabled; }

}  // namespace vcl
