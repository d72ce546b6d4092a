// The two arguments that only answer: --version and --help. They are handled
// before anything else starts, so they open no window and read no
// morvane.ini.
#pragma once

#include <cstdio>
#include <optional>

namespace app {

// When an argument is --version or --help (the first of them counts),
// writes the answer to `saida` and returns the exit status (0, or 1 when the
// answer could not be written). Otherwise returns nothing and the program
// starts as usual; every other argument is left to the application object.
std::optional<int> RespondeLinhaComando(int argc, char** argv, std::FILE* saida = stdout);

}  // namespace app
