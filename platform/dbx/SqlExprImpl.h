#pragma once
// What the layer's sources share and nothing outside platform/dbx uses: the
// login hook as the connection reads it, and the column types the field
// decoding and the query both know.
#include <ibase.h>

#include "platform/dbx/SqlExpr.h"

namespace dbx {

// The handler SetLoginPromptHandler installed (empty when none), read under
// its lock.
TLoginPromptFunc LoginHandler();

// The client's type codes of booleans and of untyped nulls.
constexpr unsigned kSqlBoolean = 32764;
constexpr unsigned kSqlNull = 32766;

inline bool IsIntegerType(unsigned t) { return t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64; }

}  // namespace dbx
