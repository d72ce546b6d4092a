// The text forms of dates and times the layer shows (dd/mm/yyyy hh:nn:ss).
#include <cstdio>

#include "platform/dbx/SqlExpr.h"

namespace dbx {

static AnsiString Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

AnsiString DateToText(const TSQLTimeStamp& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", t.Day, t.Month, t.Year);
    return b;
}

AnsiString TimeToText(const TSQLTimeStamp& t) {
    return Two(t.Hour) + ":" + Two(t.Minute) + ":" + Two(t.Second);
}

AnsiString TimeStampToText(const TSQLTimeStamp& t) { return DateToText(t) + " " + TimeToText(t); }

}  // namespace dbx
