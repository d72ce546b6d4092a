// TField: a column of the data set, read and written through the current
// row (or any row, for the grid), converting between the field's type and
// the caller's.
#include <algorithm>

#include "platform/datasnap/DBClientImpl.h"

namespace datasnap {

namespace {

// Fields hold no data: a read asks the data set's Impl for a Value, from the edit buffer or the
// row's record, and converts it by slot kind. A write takes the field's Cell from the Impl, which
// raises unless the data set is in edit or insert mode, fills it, clears its null flag and calls
// Written so the links redraw. Texts convert to integers and timestamps on demand. Fields register
// with the data set while it is closed, and the index given then selects their slot, cell and
// temporary text.
bool IsNumeric(TFieldType t) {
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftFloat:
        return true;
    default:
        return false;
    }
}

const char* TypeName(SlotKind k) {
    switch (k) {
    case SlotKind::Int: return "Integer";
    case SlotKind::TimeStamp: return "TimeStamp";
    default: return "String";
    }
}

[[noreturn]] void BadAccess(const TField& f, SlotKind as) {
    throw EDatabaseError("Cannot access field '" + f.FieldName() + "' as type " + TypeName(as));
}

// Writes a value of kind as into the current row: into a slot of that kind
// by store, into a text field as the text form that text gives, cut to the
// field's size; any other field cannot take it.
template <class Store, class Text>
void WriteValue(TField& f, SlotKind as, Store store, Text text) {
    // Writable loads the row's value into the cell first, so if the conversion or the access check
    // raises, the cell still reads as before. Written comes last, so no link hears of a write that
    // failed.
    auto& impl = f.DataSet().impl();
    Cell& c = impl.Writable(f);
    const SlotKind kind = KindOf(f.DataType());
    if (kind == as) {
        store(c);
    } else if (kind == SlotKind::Text) {
        c.s = text();
        if (c.s.size() > std::size_t(f.Size())) c.s.resize(std::size_t(f.Size()));
    } else {
        BadAccess(f, as);
    }
    c.null = false;
    impl.Written();
}

// "dd/mm/yyyy", optionally followed by " hh:nn" or " hh:nn:ss": the text
// form the layer shows.
TSQLTimeStamp ParseStamp(std::string_view text) {
    auto fail = [&]() -> TSQLTimeStamp {
        throw rtl::EConvertError("'" + AnsiString(text) + "' is not a valid date and time");
    };
    // The view s runs over this local copy and shrinks from the front as parts are consumed; what
    // remains in s is the text not yet parsed.
    const AnsiString trimmed = rtl::Trim(text);
    std::string_view s = trimmed;
    // Takes at most maxDigits digits, which also rules out overflow, and fails on none.
    // "123/01/2024" gives day 12 and then fails, as '3' stands where '/' is expected.
    auto number = [&](int maxDigits, int& out) {
        int digits = 0;
        out = 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < maxDigits) {
            out = out * 10 + (s.front() - '0');
            s.remove_prefix(1);
            ++digits;
        }
        return digits > 0;
    };
    auto expect = [&](char c) {
        if (s.empty() || s.front() != c) return false;
        s.remove_prefix(1);
        return true;
    };
    TSQLTimeStamp t;
    if (!number(2, t.Day) || !expect('/') || !number(2, t.Month) || !expect('/') || !number(4, t.Year))
        return fail();
    // A date alone is complete. Once anything follows, a space, hours and minutes are required,
    // and only the seconds may be left out.
    if (!s.empty()) {
        if (!expect(' ')) return fail();
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (!number(2, t.Hour) || !expect(':') || !number(2, t.Minute)) return fail();
        if (!s.empty() && (!expect(':') || !number(2, t.Second))) return fail();
        // Leftover characters are refused: in "10:30:155" the seconds take 15 and the remaining 5
        // fails the parse.
        if (!s.empty()) return fail();
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.Year % 4 == 0 && t.Year % 100 != 0) || t.Year % 400 == 0;
    // The month's range is tested before kDays is indexed with it. 29/02/2024 passes as 28 + 1
    // days; 29/02/1900 fails, since 1900 divides by 100 but not by 400.
    if (t.Year < 1 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
        t.Day > kDays[t.Month - 1] + (t.Month == 2 && leap ? 1 : 0) || t.Hour > 23 || t.Minute > 59 ||
        t.Second > 59)
        return fail();
    return t;
}

}  // namespace

TField::TField(TClientDataSet& dataSet, const AnsiString& fieldName, TFieldType type, int size)
    : Alignment(IsNumeric(type) ? TAlignment::taRightJustify : TAlignment::taLeftJustify),
      dataSet_(&dataSet), name_(fieldName), type_(type), size_(size) {
    // Checked before the field registers itself, so a constructor that raises leaves no dangling
    // pointer in the data set's list.
    if (dataSet.Active()) throw EDatabaseError(kOpenDataSet);
    // A text field needs a positive size, as writes are cut to it and the record layout counts it:
    // without one, ftString gets 20 and the other text types 32.
    if (KindOf(type) == SlotKind::Text && size_ <= 0) size_ = type == TFieldType::ftString ? 20 : 32;
    if (KindOf(type) != SlotKind::Text) size_ = 0;
    index_ = dataSet.FieldCount();
    dataSet.fields_.push_back(this);
}

TField::~TField() {
    if (!dataSet_) return;
    // The records are laid out by field position, so the data set is closed before the list
    // changes. The fields behind the removed one then move down: with index 1 gone, index 2
    // becomes 1.
    if (dataSet_->Active()) dataSet_->Close();
    auto& fields = dataSet_->fields_;
    fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->index_ = int(i);
}

int TField::GetDisplayWidth() const {
    if (DisplayWidth > 0) return DisplayWidth;
    switch (KindOf(type_)) {
    case SlotKind::Int: return 10;
    case SlotKind::TimeStamp: return 19;   // "dd/mm/yyyy hh:nn:ss"
    default: return size_;
    }
}

namespace {

// With the data set closed or no current row, Read gives a null value, so the getters built on
// this return null, 0 or empty text instead of raising.
Value ReadCurrent(const TClientDataSet& ds, int index) {
    return ds.impl().Read(ds.impl().cur, index);
}

AnsiString TextOf(const Value& v, SlotKind kind) {
    if (v.null) return {};
    switch (kind) {
    case SlotKind::Int: return rtl::IntToStr(v.i);
    case SlotKind::TimeStamp: return dbx::TimeStampToText(UnpackStamp(v.ts));
    default: return AnsiString(v.s);
    }
}

std::int32_t IntegerOf(const TField& f, const Value& v) {
    // Null is tested before the type, so a null timestamp reads as 0, while one with a value
    // raises.
    if (v.null) return 0;
    switch (KindOf(f.DataType())) {
    case SlotKind::Int: return v.i;
    case SlotKind::Text: return rtl::StrToInt(v.s);
    default: BadAccess(f, SlotKind::Int);
    }
}

}  // namespace

bool TField::IsNull() const { return ReadCurrent(*dataSet_, index_).null; }

std::int32_t TField::AsInteger() const { return IntegerOf(*this, ReadCurrent(*dataSet_, index_)); }

AnsiString TField::AsString() const { return TextOf(ReadCurrent(*dataSet_, index_), KindOf(type_)); }

std::string_view TField::AsStringView() const {
    const Value v = ReadCurrent(*dataSet_, index_);
    // A text is returned without copying, as a view into the edit cell or the record, so it must
    // not be kept across a change to the row.
    if (KindOf(type_) == SlotKind::Text) return v.null ? std::string_view() : v.s;
    // Other types need their text built. It is kept in one string per field, so the next call on
    // the same field replaces what an earlier view points to.
    AnsiString& t = dataSet_->impl().temps[std::size_t(index_)];
    t = TextOf(v, KindOf(type_));
    return t;
}

TSQLTimeStamp TField::AsSQLTimeStamp() const {
    const Value v = ReadCurrent(*dataSet_, index_);
    if (v.null) return {};
    switch (KindOf(type_)) {
    case SlotKind::TimeStamp: return UnpackStamp(v.ts);
    case SlotKind::Text: return ParseStamp(v.s);
    default: BadAccess(*this, SlotKind::TimeStamp);
    }
}

void TField::SetAsInteger(std::int32_t v) {
    WriteValue(*this, SlotKind::Int, [v](Cell& c) { c.i = v; }, [v] { return rtl::IntToStr(v); });
}

void TField::SetAsString(std::string_view v) {
    auto& impl = dataSet_->impl();
    // Assigning a text replaces the cell whole, so the old value need not be loaded. The other
    // kinds may fail in StrToInt or ParseStamp, and the loaded cell then keeps the row's value.
    Cell& c = KindOf(type_) == SlotKind::Text ? impl.Overwritten(*this) : impl.Writable(*this);
    switch (KindOf(type_)) {
    case SlotKind::Int:
        // An empty string makes an integer or timestamp null, whereas a text field stores it as an
        // empty, non-null value. Clear sends its own notification, hence the return.
        if (v.empty()) return Clear();
        c.i = rtl::StrToInt(v);
        break;
    case SlotKind::TimeStamp:
        if (v.empty()) return Clear();
        c.ts = PackStamp(ParseStamp(v));
        break;
    case SlotKind::Text:
        // A text longer than the field is cut to its size, as the column holds no more.
        c.s.assign(v.substr(0, std::size_t(size_)));
        break;
    }
    c.null = false;
    impl.Written();
}

void TField::SetAsSQLTimeStamp(const TSQLTimeStamp& v) {
    WriteValue(
        *this, SlotKind::TimeStamp, [&v](Cell& c) { c.ts = PackStamp(v); }, [&v] { return dbx::TimeStampToText(v); });
}

void TField::Clear() {
    auto& impl = dataSet_->impl();
    Cell& c = impl.Writable(*this);
    // The values are reset along with the flag, so a null cell carries nothing over from before.
    c.null = true;
    c.i = 0;
    c.ts = 0;
    c.s.clear();
    impl.Written();
}

AnsiString TField::DisplayText() const { return AsString(); }

bool TField::OldIsNull() const {
    const auto& impl = dataSet_->impl();
    // Reads the row's original record, past both the edit buffer and the current record. A row
    // added in memory has no original and reads as null.
    return impl.ReadOld(impl.cur, index_).null;
}

std::int32_t TField::OldAsInteger() const {
    const auto& impl = dataSet_->impl();
    return IntegerOf(*this, impl.ReadOld(impl.cur, index_));
}

AnsiString TField::OldAsString() const {
    const auto& impl = dataSet_->impl();
    return TextOf(impl.ReadOld(impl.cur, index_), KindOf(type_));
}

// Any row may be asked for; for the one being edited, Read prefers the cells already written, so a
// grid shows the edit in progress.
bool TField::IsNullAt(int row) const { return dataSet_->impl().Read(row, index_).null; }

std::int32_t TField::AsIntegerAt(int row) const { return IntegerOf(*this, dataSet_->impl().Read(row, index_)); }

AnsiString TField::DisplayTextAt(int row) const {
    return TextOf(dataSet_->impl().Read(row, index_), KindOf(type_));
}

}  // namespace datasnap
