// The embedded Firebird engine keeps its lock files in one folder per
// machine (/tmp/firebird), which belongs to the firebird group. An operator
// outside that group gets a lock folder of their own instead, so that the
// program starts from the desktop with no FIREBIRD_LOCK set. Two engines
// with different lock folders never share a database file: the first one
// holds it exclusively and the second is refused.
#pragma once

#include <functional>
#include <string>

namespace app {

// Firebird's lock folder on Unix when FIREBIRD_LOCK is unset.
inline constexpr char kPastaTravaPadrao[] = "/tmp/firebird";

using LeAmbiente = std::function<const char*(const char*)>;

// The lock folder the engine should use, or empty when its own choice
// stands: FIREBIRD_LOCK is set, or `padrao` is a folder this user may use.
// Otherwise the first of $XDG_RUNTIME_DIR/terminais-firebird (when that
// folder exists) and ${XDG_CACHE_HOME:-$HOME/.cache}/terminais-firebird that
// is, or can be made, a folder of this user's own with mode 700. `erro`
// tells why none could be made (then the result is empty as well).
std::string EscolhePastaTrava(const LeAmbiente& ambiente, const std::string& padrao, std::string& erro);

// Makes `pasta` (and missing parents) mode 700, or checks that it is a real
// folder owned by this user and takes away other users' rights on it.
bool PastaPrivada(const std::string& pasta, std::string& erro);

// Sets FIREBIRD_LOCK for this process as EscolhePastaTrava says; says on
// standard error when it cannot, and leaves the engine to report it.
void PreparaPastaTrava();

}  // namespace app
