#pragma once
// The screen speaks UTF-16, the system 8-bit Windows-1252: every text that
// crosses into or out of a widget goes through these two.
#include <string_view>

#include <QString>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"

namespace vcl {

inline QString ToQ(std::string_view ansi) {
    const std::u16string u = win::AnsiToUtf16(ansi);
    return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

inline rtl::AnsiString FromQ(const QString& s) {
    return win::Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                                static_cast<size_t>(s.size())));
}

}  // namespace vcl
