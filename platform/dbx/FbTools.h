#pragma once
// What the layer offers beside its components, for fixtures, tools and the
// termination watchdog: database files, the forms of a database's name,
// scrubbing a password from a text, cancelling what runs. Free of the
// client's headers.
#include <string>

namespace dbx::fb {

// True for the forms that name a server (host:path, host/port:path,
// inet://...); a plain path, absolute or relative, or an alias, opens in
// this process.
bool IsRemoteDatabase(const std::string& database);

// Replaces every occurrence of secret, in any ASCII case (when it is long
// enough to be told from ordinary text), by "********".
std::string Scrub(std::string text, const std::string& secret);

// Cancels what runs on every attachment of the layer's connections (a
// statement, a lock wait). From any thread: the watchdog of rtl/Process.h
// calls it.
void CancelOperations() noexcept;

// Database files, for fixtures and tools: create with a default character
// set (and an optional page size), drop. `database` as a connection's
// Database parameter takes it (a plain path is opened by the embedded
// engine).
void CreateDatabase(const std::string& database, const std::string& user,
                    const std::string& password, const std::string& charSet,
                    unsigned pageSize = 0, const std::string& vendorLib = {});
void DropDatabase(const std::string& database, const std::string& user,
                  const std::string& password, const std::string& vendorLib = {});

}  // namespace dbx::fb
