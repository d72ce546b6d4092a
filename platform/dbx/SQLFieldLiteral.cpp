// TSQLField: a fetched value written back as a Firebird SQL literal that
// assigns exactly what was read, whatever the isql connection's character
// set: every text that is not plain ASCII goes in hexadecimal with its
// character set named.
#include <ibase.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/dbx/SqlExprImpl.h"

namespace dbx {

using rtl::EDatabaseError;

namespace {

// Firebird's built-in character sets by their fixed ids.
const char* CharSetName(unsigned id) {
    struct Nome { unsigned id; const char* nome; };
    static constexpr Nome kNomes[] = {
        {0, "NONE"},        {1, "OCTETS"},      {2, "ASCII"},       {3, "UNICODE_FSS"}, {4, "UTF8"},
        {5, "SJIS_0208"},   {6, "EUCJ_0208"},   {9, "DOS737"},      {10, "DOS437"},     {11, "DOS850"},
        {12, "DOS865"},     {13, "DOS860"},     {14, "DOS863"},     {15, "DOS775"},     {16, "DOS858"},
        {17, "DOS862"},     {18, "DOS864"},     {19, "NEXT"},       {21, "ISO8859_1"},  {22, "ISO8859_2"},
        {23, "ISO8859_3"},  {34, "ISO8859_4"},  {35, "ISO8859_5"},  {36, "ISO8859_6"},  {37, "ISO8859_7"},
        {38, "ISO8859_8"},  {39, "ISO8859_9"},  {40, "ISO8859_13"}, {44, "KSC_5601"},   {45, "DOS852"},
        {46, "DOS857"},     {47, "DOS861"},     {48, "DOS866"},     {49, "DOS869"},     {50, "CYRL"},
        {51, "WIN1250"},    {52, "WIN1251"},    {53, "WIN1252"},    {54, "WIN1253"},    {55, "WIN1254"},
        {56, "BIG_5"},      {57, "GB_2312"},    {58, "WIN1255"},    {59, "WIN1256"},    {60, "WIN1257"},
        {63, "KOI8R"},      {64, "KOI8U"},      {65, "WIN1258"},    {66, "TIS620"},     {67, "GBK"},
        {68, "CP943C"},     {69, "GB18030"},
    };
    for (const Nome& n : kNomes)
        if (n.id == id) return n.nome;
    return nullptr;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    std::string s = "x'";
    s.reserve(bytes.size() * 2 + 3);
    for (unsigned char b : bytes) {
        s += kDigitos[b >> 4];
        s += kDigitos[b & 0xF];
    }
    return s + "'";
}


// Firebird 3 reads a decimal float literal digit by digit, not correctly
// rounded: DBL_MIN and FLT_MAX are refused as out of range and others land a
// unit away. An integer times a power of two is exact on every path (the
// integer fits in 53 bits, the power is exact, so is the product); the
// shortest form that reads back is kept beside it for the reader.
std::string ExactFloat(double d) {
    if (!std::isfinite(d)) throw EDatabaseError("A value that is not a finite number cannot be written back");
    if (d == 0) return std::signbit(d) ? "-0e0" : "0e0";
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
        return std::to_string(static_cast<std::int64_t>(d));
    int e = 0;
    const double f = std::frexp(d, &e);   // d = f * 2^e, 0.5 <= |f| < 1
    auto m = static_cast<std::int64_t>(std::ldexp(f, 53));
    e -= 53;
    while ((m & 1) == 0) {
        m /= 2;
        ++e;
    }
    char curta[32];
    const auto r = std::to_chars(curta, curta + sizeof curta, d);
    return std::to_string(m) + " * POWER(2e0, " + std::to_string(e) + ") /* " + std::string(curta, r.ptr) + " */";
}

std::string DatePart(const TSQLTimeStamp& t) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return b;
}

std::string TimePart(const TSQLTimeStamp& t) {
    char b[24];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%04d", t.Hour, t.Minute, t.Second, t.Fractions);
    return b;
}

}  // namespace

bool TSQLField::IsByteString() const {
    return sqlType_ == SQL_TEXT || sqlType_ == SQL_VARYING || sqlType_ == SQL_BLOB;
}

bool TSQLField::IsFixedChar() const { return sqlType_ == SQL_TEXT; }

char TSQLField::PadByte() const { return charSet_ == 1 ? '\0' : ' '; }

std::string TSQLField::AsBytes() const {
    if (IsNull()) return {};
    if (sqlType_ == SQL_TEXT || sqlType_ == SQL_VARYING) return std::string(AsStringView());
    if (sqlType_ == SQL_BLOB) return AsString();
    throw EDatabaseError("Field '" + name_ + "' is not a byte string");
}

AnsiString TSQLField::ByteStringLiteral(std::string_view bytes) const {
    if (!IsByteString()) throw EDatabaseError("Field '" + name_ + "' is not a byte string");
    // Octets and blobs other than text are bytes without a character set.
    const bool texto = sqlType_ == SQL_BLOB ? subType_ == 1 : charSet_ != 1;
    if (!texto) return Hex(bytes);
    bool ascii = true;
    for (unsigned char b : bytes) ascii = ascii && b >= 0x20 && b < 0x7F;
    if (ascii) {
        std::string s = "'";
        for (char c : bytes) {
            if (c == '\'') s += '\'';
            s += c;
        }
        return s + "'";
    }
    const char* nome = CharSetName(charSet_);
    if (!nome)
        throw EDatabaseError("Field '" + name_ + "': character set " + std::to_string(charSet_) +
                             " cannot be named in a literal");
    return std::string("_") + nome + " " + Hex(bytes);
}

namespace {

enum class Largura { Um, Utf8, Outra };

// How the bytes of a text in the character set make characters.
Largura LarguraDe(unsigned charSet) {
    switch (charSet) {
    case 3: case 4: return Largura::Utf8;    // UNICODE_FSS, UTF8
    case 5: case 6: case 44: case 56: case 57: case 67: case 68: case 69: return Largura::Outra;
    default: return Largura::Um;
    }
}

bool Continuacao(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t TSQLField::PieceEnd(std::string_view bytes, std::size_t from, std::size_t max) const {
    std::size_t end = std::min(bytes.size(), from + max);
    const bool texto = sqlType_ == SQL_BLOB ? subType_ == 1 : charSet_ != 1;
    if (!texto || end == bytes.size()) return end;
    switch (LarguraDe(charSet_)) {
    case Largura::Um: return end;
    case Largura::Utf8:
        while (end > from && Continuacao(bytes[end])) --end;
        if (end == from) throw EDatabaseError("Field '" + name_ + "': a character longer than a piece");
        return end;
    case Largura::Outra: break;
    }
    throw EDatabaseError("Field '" + name_ + "': character set " + std::to_string(charSet_) +
                         " cannot be written back in pieces");
}

std::size_t TSQLField::CharLength(std::string_view bytes) const {
    if (LarguraDe(charSet_) == Largura::Um) return bytes.size();
    if (LarguraDe(charSet_) == Largura::Outra)
        throw EDatabaseError("Field '" + name_ + "': character set " + std::to_string(charSet_) +
                             " cannot be counted here");
    std::size_t n = 0;
    for (char c : bytes) n += Continuacao(c) ? 0 : 1;
    return n;
}

AnsiString TSQLField::AsSQLLiteral() const {
    if (IsNull()) return "NULL";
    const unsigned char* p = data() + offset_;
    switch (sqlType_) {
    case SQL_SHORT: { std::int16_t v; std::memcpy(&v, p, sizeof v); return ScaledDecimal(v, scale_, '.'); }
    case SQL_LONG: { std::int32_t v; std::memcpy(&v, p, sizeof v); return ScaledDecimal(v, scale_, '.'); }
    case SQL_INT64: { std::int64_t v; std::memcpy(&v, p, sizeof v); return ScaledDecimal(v, scale_, '.'); }
    case SQL_FLOAT: { float v; std::memcpy(&v, p, sizeof v); return ExactFloat(v); }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, p, sizeof v); return ExactFloat(v); }
    case SQL_TYPE_DATE: return "DATE '" + DatePart(AsSQLTimeStamp()) + "'";
    case SQL_TYPE_TIME: return "TIME '" + TimePart(AsSQLTimeStamp()) + "'";
    case SQL_TIMESTAMP: {
        const TSQLTimeStamp t = AsSQLTimeStamp();
        return "TIMESTAMP '" + DatePart(t) + " " + TimePart(t) + "'";
    }
    case kSqlBoolean: return *p ? "TRUE" : "FALSE";
    case kSqlNull: return "NULL";
    case SQL_TEXT: case SQL_VARYING: case SQL_BLOB: return ByteStringLiteral(AsBytes());
    default: throw EDatabaseError("Field '" + name_ + "' has a type this layer cannot write back");
    }
}

}  // namespace dbx
