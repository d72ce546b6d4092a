#pragma once
// What the dialogs ask of the platform before choosing a presentation: the
// Windows major version and whether visual themes are in effect.
//
// Off Windows there is no such thing, so this port answers as a current,
// themed Windows does: major version 10, themes in effect, which makes the
// task dialog the normal path. Two environment variables, read on every
// call, change the answers for a run:
//   TERMINAIS_WINVER=<n>   the major version reported (a decimal integer;
//                          anything else is ignored)
//   TERMINAIS_THEMES=0     themes not in effect (the classic look); any
//                          other value means in effect
// Tests set both with the setters below, which take precedence over the
// environment until reset.
#include <optional>

namespace vcl {

int Win32MajorVersion();
bool ThemesEnabled();

void SetWin32MajorVersionForTests(std::optional<int> major);
void SetThemesEnabledForTests(std::optional<bool> enabled);

}  // namespace vcl
