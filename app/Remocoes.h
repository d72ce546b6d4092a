// The journal's two commands: --removals lists the removals journaled for
// the database morvane.ini names, --undo ENTRY puts one back. Both use the
// window's own connection settings and open no window.
#pragma once

#include <cstdio>
#include <optional>

namespace app {

// When an argument is --removals or --undo (the first of them counts),
// runs that command and returns its exit status: 0 done, 1 refused or
// failed, 2 a usage error. Otherwise returns nothing.
std::optional<int> RespondeDiario(int argc, char** argv, std::FILE* saida = stdout, std::FILE* erros = stderr);

}  // namespace app
