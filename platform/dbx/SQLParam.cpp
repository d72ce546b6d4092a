// TParam: a query's positional parameters, and the message they are sent
// in (InputMessage).
#include <ibase.h>

#include <cstring>

#include "platform/dbx/FbClient.h"
#include "platform/dbx/SqlExprImpl.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Month is checked before it indexes kDays. 29 February passes in 2000 and 2024 but not in 1900.
// Fill casts these parts to unsigned and encodes them without checking again.
bool IsValid(const TSQLTimeStamp& t) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.Year < 1 || t.Year > 9999 || t.Month < 1 || t.Month > 12 || t.Day < 1) return false;
    const int days = kDays[t.Month - 1] + (t.Month == 2 && IsLeap(t.Year) ? 1 : 0);
    return t.Day <= days && t.Hour >= 0 && t.Hour < 24 && t.Minute >= 0 && t.Minute < 60 && t.Second >= 0 &&
           t.Second < 60 && t.Fractions >= 0 && t.Fractions < 10000;
}

// The longest text a message carries (a VARCHAR's length is 16 bits, less
// its own two bytes and the server's margin).
constexpr std::size_t kMaxText = 32765;

constexpr std::int16_t kNull = -1, kNotNull = 0;

bool IsTextType(unsigned sqlType) { return sqlType == SQL_TEXT || sqlType == SQL_VARYING; }

}  // namespace

std::int32_t EncodeDate(unsigned year, unsigned month, unsigned dayOfMonth) {
    // The inverse of DecodeDate: days since 17 November 1858, the year
    // taken to start in March.
    std::int64_t y = year, m = month;
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    // 1 January 2000 arrives here as month 10 of 1999, so c is 19 and ya 99: 693960 + 36159 + 306
    // + 1 + 1721119 - 2400001 = 51544. Each division truncates on its own, so the terms cannot be
    // merged.
    const std::int64_t c = y / 100, ya = y - 100 * c;
    return static_cast<std::int32_t>(146097 * c / 4 + 1461 * ya / 4 + (153 * m + 2) / 5 + dayOfMonth + 1721119 -
                                     2400001);
}

// The result counts ten-thousandths of a second since midnight. The day's last one, 23:59:59.9999,
// is 863999999 and fits 32 bits.
std::uint32_t EncodeTime(unsigned hours, unsigned minutes, unsigned seconds, unsigned fractions) {
    return ((hours * 60u + minutes) * 60u + seconds) * 10000u + fractions;
}

void TParam::SetAsInteger(std::int32_t v) {
    kind_ = Kind::Integer;
    integer_ = v;
}

// The length is tested before anything changes, so a refused text leaves the parameter as it was.
// Fill relies on this limit when it casts the size to 16 bits.
void TParam::SetAsString(const AnsiString& v) {
    if (v.size() > kMaxText)
        throw EDatabaseError("A parameter's text of " + std::to_string(v.size()) + " bytes is longer than " +
                             std::to_string(kMaxText));
    kind_ = Kind::Text;
    text_ = v;
}

void TParam::SetAsSQLTimeStamp(const TSQLTimeStamp& v) {
    if (!IsValid(v)) throw rtl::EConvertError("'" + TimeStampToText(v) + "' is not a valid date and time");
    kind_ = Kind::TimeStamp;
    timeStamp_ = v;
}

// Null is a value that Fill sends; Kind::None is the lack of one, which Fill refuses.
void TParam::Clear() { kind_ = Kind::Null; }

// Asking for a parameter creates it and those below it, so an index too high shows up later, when
// Fill compares the counts. The container is a deque, so references handed out earlier stay valid
// as it grows.
TParam& TSQLQuery::Params(int i) {
    if (i < 0) throw EDatabaseError("Parameter index out of range");
    while (params_.size() <= static_cast<std::size_t>(i)) params_.emplace_back();
    return params_[static_cast<std::size_t>(i)];
}

int TSQLQuery::ParamCount() const { return static_cast<int>(params_.size()); }

void TSQLQuery::ClearParams() { params_.clear(); }

void InputMessage::Reset() noexcept {
    layout_.reset();
    described_.reset();
    count_ = 0;
    slots_.clear();
    buffer_.clear();
}

// Tells whether the last layout serves again, which spares Lay when many rows are sent. Each value
// must be of the kind laid for it and a text must fit its room; a change to null needs a new
// layout. Fill has already checked that params holds count_ values.
bool InputMessage::Fits(const std::deque<TParam>& params) const {
    if (!layout_) return false;
    for (unsigned i = 0; i < count_; ++i) {
        const TParam& p = params[i];
        const Slot& s = slots_[i];
        if (p.kind_ != s.kind || (p.kind_ == TParam::Kind::Text && p.text_.size() > s.room)) return false;
    }
    return true;
}

// The old layout goes first, so when a build throws before the new one stands, Fits answers false
// and the next Fill lays the message again.
void InputMessage::Lay(fb::Status& st, const std::deque<TParam>& params, const std::string& secret) {
    layout_.reset();
    fb::Ref<IMetadataBuilder> b(described_->getBuilder(st.get()));
    st.check(secret);
    slots_.assign(count_, Slot{});
    for (unsigned i = 0; i < count_; ++i) {
        const TParam& p = params[i];
        Slot& s = slots_[i];
        s.kind = p.kind_;
        // The low bit of a Firebird type says whether it can be null. It is cleared to compare
        // types and set again on the types sent, since each value carries a null flag.
        const unsigned type = described_->getType(st.get(), i) & ~1u;
        const unsigned charSet = described_->getCharSet(st.get(), i);
        const unsigned length = described_->getLength(st.get(), i);
        unsigned as = 0, size = 0;
        switch (p.kind_) {
        case TParam::Kind::Null:   // as described, flagged null
            b->setType(st.get(), i, type | 1u);
            continue;
        case TParam::Kind::Integer: as = SQL_LONG; size = sizeof(std::int32_t); break;
        case TParam::Kind::TimeStamp: as = SQL_TIMESTAMP; size = sizeof(ISC_TIMESTAMP); break;
        case TParam::Kind::Text:
            as = SQL_VARYING;
            // Room for the column's longest value, so that the next rows fit.
            s.room = static_cast<unsigned>(p.text_.size());
            // A first text of 10 bytes for a column of 40 gets room for 40, so a later text of 30
            // reuses the layout.
            if (IsTextType(type) && length > s.room) s.room = length;
            size = s.room;
            break;
        case TParam::Kind::None: break;
        }
        b->setType(st.get(), i, as | 1u);
        b->setSubType(st.get(), i, 0);
        b->setLength(st.get(), i, size);
        b->setScale(st.get(), i, 0);
        // A text goes in the character set the statement expects there, so
        // that its bytes reach the column unchanged.
        b->setCharSet(st.get(), i, p.kind_ == TParam::Kind::Text && IsTextType(type) ? charSet : 0);
    }
    st.check(secret);
    layout_.reset(b->getMetadata(st.get()));
    st.check(secret);
    for (unsigned i = 0; i < count_; ++i) {
        slots_[i].offset = layout_->getOffset(st.get(), i);
        slots_[i].nullOffset = layout_->getNullOffset(st.get(), i);
    }
    buffer_.assign(layout_->getMessageLength(st.get()), 0);
    st.check(secret);
}

void InputMessage::Fill(fb::Status& st, IStatement* statement, const std::deque<TParam>& params,
                        const std::string& secret) {
    // The description is asked once and kept until Reset, which must therefore come before a Fill
    // for another statement.
    if (!described_) {
        described_.reset(statement->getInputMetadata(st.get()));
        st.check(secret);
        count_ = described_->getCount(st.get());
        st.check(secret);
    }
    if (params.size() > count_)
        throw EDatabaseError("The statement takes " + std::to_string(count_) + " parameters; " +
                             std::to_string(params.size()) + " given");
    for (unsigned i = 0; i < count_; ++i)
        if (i >= params.size() || params[i].kind_ == TParam::Kind::None)
            throw EDatabaseError("No value for parameter " + std::to_string(i));
    if (count_ == 0) return;
    if (!Fits(params)) Lay(st, params, secret);
    unsigned char* const m = buffer_.data();
    for (unsigned i = 0; i < count_; ++i) {
        const TParam& p = params[i];
        const Slot& s = slots_[i];
        // For a null the flag alone is written; the value's bytes stay zero from Lay, as a slot
        // laid for null holds nothing else.
        std::memcpy(m + s.nullOffset, p.kind_ == TParam::Kind::Null ? &kNull : &kNotNull, sizeof kNull);
        unsigned char* const v = m + s.offset;
        switch (p.kind_) {
        case TParam::Kind::Integer: std::memcpy(v, &p.integer_, sizeof p.integer_); break;
        case TParam::Kind::Text: {
            // A varying text is a two-byte length and then its bytes. What a longer text left in
            // the buffer lies past that length and is not read.
            const auto n = static_cast<std::uint16_t>(p.text_.size());
            std::memcpy(v, &n, sizeof n);
            std::memcpy(v + sizeof n, p.text_.data(), n);
            break;
        }
        case TParam::Kind::TimeStamp: {
            const TSQLTimeStamp& t = p.timeStamp_;
            ISC_TIMESTAMP ts;
            ts.timestamp_date = EncodeDate(static_cast<unsigned>(t.Year), static_cast<unsigned>(t.Month),
                                           static_cast<unsigned>(t.Day));
            ts.timestamp_time = EncodeTime(static_cast<unsigned>(t.Hour), static_cast<unsigned>(t.Minute),
                                           static_cast<unsigned>(t.Second), static_cast<unsigned>(t.Fractions));
            std::memcpy(v, &ts, sizeof ts);
            break;
        }
        case TParam::Kind::Null: case TParam::Kind::None: break;
        }
    }
}

}  // namespace dbx
