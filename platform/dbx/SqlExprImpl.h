#pragma once
// What the layer's sources share and nothing outside platform/dbx uses: the
// login hook as the connection reads it, and the column types the field
// decoding and the query both know.
#include <ibase.h>

#include <cstdint>
#include <string>

#include "platform/dbx/SqlExpr.h"

namespace dbx {

// The handler SetLoginPromptHandler installed (empty when none), read under
// its lock.
TLoginPromptFunc LoginHandler();

// The client's type codes of booleans and of untyped nulls.
constexpr unsigned kSqlBoolean = 32764;
constexpr unsigned kSqlNull = 32766;

// A scaled integer (an exact numeric) in decimal with `digits` after the
// separator: the layer's text form (a comma) and SQL's (a point).
inline std::string ScaledDecimal(std::int64_t v, int digits, char separator) {
    if (digits <= 0) return std::to_string(v);
    const bool neg = v < 0;
    const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string s = std::to_string(a);
    const auto d = static_cast<std::size_t>(digits);
    if (s.size() <= d) s.insert(0, d + 1 - s.size(), '0');
    s.insert(s.size() - d, 1, separator);
    return (neg ? "-" : "") + s;
}

inline bool IsIntegerType(unsigned t) { return t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64; }

}  // namespace dbx
