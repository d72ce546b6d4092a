// TSQLField: decoding a column of the fetched row from the client's buffer
// (integers, scaled numbers, floats, texts, dates and times, booleans,
// blobs).
#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dbx/FbClient.h"
#include "platform/dbx/SqlExprImpl.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

namespace {

// Zero or a negative n gives 1, so an unscaled column is divided by 1. The result fits 64 bits up
// to n = 18.
std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}


// Fifteen significant digits hide the binary noise of a double, so 0.1 prints as 0,1. The loop
// then rewrites printf's form: 1.5e+20 becomes 1,5E20 and 1e-07 becomes 1E-7.
AnsiString FloatToText(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", d);
    AnsiString s = b, out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.') out += ',';
        else if (c == 'e') {
            out += 'E';
            size_t j = i + 1;
            if (j < s.size() && (s[j] == '+' || s[j] == '-')) { if (s[j] == '-') out += '-'; ++j; }
            while (j + 1 < s.size() && s[j] == '0') ++j;
            out += s.substr(j);
            break;
        } else out += c;
    }
    return out;
}

}  // namespace

// Close sets column_ to -1 on persistent fields, so reading one afterwards fails with the first
// message. The row moves between the query's buffer and rows read ahead as Next goes on, so the
// pointer must be taken anew for each read.
const unsigned char* TSQLField::data() const {
    if (!owner_ || column_ < 0) throw EDatabaseError("Field '" + name_ + "' is not bound to an open query");
    const auto& impl = owner_->impl();
    if (!impl.active) throw EDatabaseError("Field '" + name_ + "': the query is closed");
    return impl.row;
}

// Past the last row every column reads as null, so the As... readers, which ask here first, give
// their empty value instead of a stale row.
bool TSQLField::IsNull() const {
    const unsigned char* b = data();
    if (owner_->impl().eof) return true;
    std::int16_t n;
    std::memcpy(&n, b + nullOffset_, sizeof n);
    return n != 0;
}

template <typename T> static T Read(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static std::int64_t RawInt(unsigned sqlType, const unsigned char* p) {
    switch (sqlType) {
    case SQL_SHORT: return Read<std::int16_t>(p);
    case SQL_LONG: return Read<std::int32_t>(p);
    case SQL_INT64: return Read<std::int64_t>(p);
    default: return 0;
    }
}

// Text columns are viewed in place, so the view holds until the row moves or the query closes.
// SQL_TEXT gives its whole declared length, padding included; SQL_VARYING begins with a two-byte
// count of the bytes that follow. Other types are converted into text_, which the next such call
// on this field overwrites.
std::string_view TSQLField::AsStringView() const {
    if (IsNull()) return {};
    const unsigned char* p = data() + offset_;
    if (sqlType_ == SQL_TEXT) return {reinterpret_cast<const char*>(p), length_};
    if (sqlType_ == SQL_VARYING) {
        const auto n = Read<std::uint16_t>(p);
        return {reinterpret_cast<const char*>(p + 2), n};
    }
    text_ = AsString();
    return text_;
}


AnsiString TSQLField::AsString() const {
    if (IsNull()) return {};
    const unsigned char* p = data() + offset_;
    switch (sqlType_) {
    case SQL_TEXT: case SQL_VARYING: return AnsiString(AsStringView());
    // The column stores the value times a power of ten: 12345 with scale_ 2 stands for 123,45.
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: return ScaledDecimal(RawInt(sqlType_, p), scale_, ',');  // pt-BR
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return FloatToText(AsFloat());
    case SQL_TYPE_DATE: return DateToText(AsSQLTimeStamp());
    case SQL_TYPE_TIME: return TimeToText(AsSQLTimeStamp());
    case SQL_TIMESTAMP: return TimeStampToText(AsSQLTimeStamp());
    case kSqlBoolean: return *p ? "True" : "False";
    // The row holds the blob's id, not its contents. The id is opened in the query's transaction,
    // so the blob has to be read while the query is open.
    case SQL_BLOB: {
        auto& impl = owner_->impl();
        TSQLConnection::Impl& ci = owner_->SQLConnection->impl();
        fb::Status st(*impl.client);
        ISC_QUAD id = Read<ISC_QUAD>(p);
        fb::Ref<IBlob> blob(ci.attachment->openBlob(st.get(), impl.transaction, &id, 0, nullptr));
        st.check(ci.secret);
        AnsiString out;
        char seg[8192];
        // RESULT_SEGMENT means that the segment did not fit in seg and its rest comes with the
        // next call, so its bytes are appended too. The loop stops alike at the blob's end and on
        // an error; the check after it tells them apart.
        for (;;) {
            unsigned got = 0;
            int r = blob->getSegment(st.get(), sizeof seg, seg, &got);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) out.append(seg, got);
            else break;
        }
        st.check(ci.secret);
        fb::End(blob, st);
        return out;
    }
    default: throw EDatabaseError("Field '" + name_ + "' has a type this layer cannot read");
    }
}

std::int64_t TSQLField::AsLargeInt() const {
    if (IsNull()) return 0;
    const unsigned char* p = data() + offset_;
    // Integer division cuts the decimals toward zero: 199 with scale_ 2 gives 1, and -199 gives
    // -1. A float column is rounded instead, so 1.99 gives 2.
    if (IsIntegerType(sqlType_)) return RawInt(sqlType_, p) / Pow10(scale_);
    switch (sqlType_) {
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return static_cast<std::int64_t>(std::llround(AsFloat()));
    case kSqlBoolean: return *p ? 1 : 0;
    case SQL_TEXT: case SQL_VARYING: {
        const AnsiString t = rtl::Trim(AsStringView());
        std::int64_t v = 0;
        auto [e, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || e != t.data() + t.size())
            throw rtl::EConvertError("'" + t + "' is not a valid integer value");
        return v;
    }
    default: throw EDatabaseError("Field '" + name_ + "' cannot be read as an integer");
    }
}

std::int32_t TSQLField::AsInteger() const {
    if (sqlType_ == SQL_TEXT || sqlType_ == SQL_VARYING) {
        if (IsNull()) return 0;
        return rtl::StrToInt(rtl::Trim(AsStringView()));
    }
    const std::int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EDatabaseError("Field '" + name_ + "': value " + std::to_string(v) + " out of integer range");
    return static_cast<std::int32_t>(v);
}

double TSQLField::AsFloat() const {
    if (IsNull()) return 0;
    const unsigned char* p = data() + offset_;
    switch (sqlType_) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        return static_cast<double>(RawInt(sqlType_, p)) / static_cast<double>(Pow10(scale_));
    case SQL_FLOAT: return Read<float>(p);
    case SQL_DOUBLE: case SQL_D_FLOAT: return Read<double>(p);
    case kSqlBoolean: return *p ? 1 : 0;
    case SQL_TEXT: case SQL_VARYING: {
        AnsiString t = rtl::Trim(AsStringView());
        // A comma counts as the decimal point, so 3,14 reads as 3.14. Thousands separators are not
        // removed: 1.234,56 becomes 1.234.56, strtod stops at the second point and the text is
        // refused.
        std::replace(t.begin(), t.end(), ',', '.');
        char* end = nullptr;
        const double d = std::strtod(t.c_str(), &end);
        if (t.empty() || *end) throw rtl::EConvertError("'" + t + "' is not a valid floating point value");
        return d;
    }
    default: throw EDatabaseError("Field '" + name_ + "' cannot be read as a number");
    }
}

void DecodeDate(std::int32_t day, unsigned& year, unsigned& month, unsigned& dayOfMonth) {
    // The client's own conversion (days since 17 November 1858, in 400-year
    // and 4-year cycles), done here: through the client every call saves and
    // restores the floating-point state, twice a row for a timestamp column.
    std::int64_t n = std::int64_t(day) + 678882;
    // Day 0 traced: n is 678882, which gives century 18 and then year 58 of it. The day of that
    // year is 262, month 8 counted from March, and 17 remains: 17 November 1858.
    const std::int64_t century = (4 * n - 1) / 146097;
    n = 4 * n - 1 - 146097 * century;
    std::int64_t d = n / 4;
    n = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * n;
    d = (d + 4) / 4;
    // Months count from March, which puts the leap day at the end of the year. March to July have
    // 153 days together, and so have August to December.
    std::int64_t m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    std::int64_t y = 100 * century + n;
    // 0 to 9 are March to December; 10 and 11 are January and February of the next calendar year.
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        y += 1;
    }
    year = static_cast<unsigned>(y);
    month = static_cast<unsigned>(m);
    dayOfMonth = static_cast<unsigned>(d);
}

// t counts ten-thousandths of a second from midnight: 495301234 gives 13:45:30 and 1234 fractions.
void DecodeTime(std::uint32_t t, unsigned& hours, unsigned& minutes, unsigned& seconds, unsigned& fractions) {
    hours = t / 36000000u;
    minutes = t / 600000u % 60u;
    seconds = t / 10000u % 60u;
    fractions = t % 10000u;
}

// The one-call readers: the null flag, then the value as the As... readers
// decode it.
bool TSQLField::TryInteger(std::int32_t& v) const {
    // A null, or a query past its last row, leaves v as it was. A closed query still throws,
    // because the null test goes through data.
    if (IsNull()) return false;
    v = AsInteger();
    return true;
}

bool TSQLField::TrySQLTimeStamp(TSQLTimeStamp& v) const {
    if (IsNull()) return false;
    v = AsSQLTimeStamp();
    return true;
}

bool TSQLField::TryStringView(std::string_view& v) const {
    if (IsNull()) return false;
    v = AsStringView();
    return true;
}

// Parts the column lacks stay 0: a date comes with midnight, a time with year, month and day 0,
// which SetAsSQLTimeStamp would refuse.
TSQLTimeStamp TSQLField::AsSQLTimeStamp() const {
    TSQLTimeStamp r;
    if (IsNull()) return r;
    const unsigned char* p = data() + offset_;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
    switch (sqlType_) {
    case SQL_TYPE_DATE: DecodeDate(Read<ISC_DATE>(p), y, mo, d); break;
    case SQL_TYPE_TIME: DecodeTime(Read<ISC_TIME>(p), h, mi, s, f); break;
    case SQL_TIMESTAMP: {
        const auto ts = Read<ISC_TIMESTAMP>(p);
        DecodeDate(ts.timestamp_date, y, mo, d);
        DecodeTime(ts.timestamp_time, h, mi, s, f);
        break;
    }
    default: throw EDatabaseError("Field '" + name_ + "' cannot be read as a date and time");
    }
    r.Year = static_cast<int>(y); r.Month = static_cast<int>(mo); r.Day = static_cast<int>(d);
    r.Hour = static_cast<int>(h); r.Minute = static_cast<int>(mi); r.Second = static_cast<int>(s);
    r.Fractions = static_cast<int>(f);
    return r;
}

}  // namespace dbx
