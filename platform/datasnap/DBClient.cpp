#include "platform/datasnap/DBClient.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/datasnap/RecordStore.h"

namespace datasnap {

using detail::Byte;
using detail::SlotKind;
using rtl::EDatabaseError;

namespace {

constexpr std::uint32_t kNotFetched = std::numeric_limits<std::uint32_t>::max();

const char* const kClosedDataSet = "Cannot perform this operation on a closed dataset";
const char* const kEmptyDataSet = "Cannot perform this operation on an empty dataset";
const char* const kOpenDataSet = "Cannot perform this operation on an open dataset";
const char* const kNotEditing = "Dataset not in edit or insert mode";
const char* const kNoProvider = "Missing data provider or data packet";

SlotKind KindOf(TFieldType t) {
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftBoolean:
        return SlotKind::Int;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftTimeStamp:
        return SlotKind::TimeStamp;
    default:
        return SlotKind::Text;
    }
}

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

// Timestamps in 56 bits: year 16, month 4, day 5, hour 5, minute 6,
// second 6, fractions 14 (up to 9999 ten-thousandths).
std::uint64_t PackStamp(const TSQLTimeStamp& t) {
    auto in = [](int v, int bits) { return v >= 0 && v < (1 << bits); };
    if (!in(t.Year, 16) || !in(t.Month, 4) || !in(t.Day, 5) || !in(t.Hour, 5) || !in(t.Minute, 6) ||
        !in(t.Second, 6) || !in(t.Fractions, 14))
        throw rtl::EConvertError("Invalid date and time value");
    return std::uint64_t(t.Year) << 40 | std::uint64_t(t.Month) << 36 | std::uint64_t(t.Day) << 31 |
           std::uint64_t(t.Hour) << 26 | std::uint64_t(t.Minute) << 20 | std::uint64_t(t.Second) << 14 |
           std::uint64_t(t.Fractions);
}

TSQLTimeStamp UnpackStamp(std::uint64_t v) {
    TSQLTimeStamp t;
    t.Year = int(v >> 40 & 0xFFFF);
    t.Month = int(v >> 36 & 0xF);
    t.Day = int(v >> 31 & 0x1F);
    t.Hour = int(v >> 26 & 0x1F);
    t.Minute = int(v >> 20 & 0x3F);
    t.Second = int(v >> 14 & 0x3F);
    t.Fractions = int(v & 0x3FFF);
    return t;
}

// "dd/mm/yyyy", optionally followed by " hh:nn" or " hh:nn:ss": the text
// form the layer shows.
TSQLTimeStamp ParseStamp(std::string_view text) {
    auto fail = [&]() -> TSQLTimeStamp {
        throw rtl::EConvertError("'" + AnsiString(text) + "' is not a valid date and time");
    };
    const AnsiString trimmed = rtl::Trim(text);
    std::string_view s = trimmed;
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
    if (!s.empty()) {
        if (!expect(' ')) return fail();
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (!number(2, t.Hour) || !expect(':') || !number(2, t.Minute)) return fail();
        if (!s.empty() && (!expect(':') || !number(2, t.Second))) return fail();
        if (!s.empty()) return fail();
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.Year % 4 == 0 && t.Year % 100 != 0) || t.Year % 400 == 0;
    if (t.Year < 1 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
        t.Day > kDays[t.Month - 1] + (t.Month == 2 && leap ? 1 : 0) || t.Hour > 23 || t.Minute > 59 ||
        t.Second > 59)
        return fail();
    return t;
}

// The current value of a field in the edit buffer.
struct Cell {
    bool null = true;
    std::int32_t i = 0;
    std::uint64_t ts = 0;
    std::string s;
};

// A value as read, from a record or from the edit buffer.
struct Value {
    bool null = true;
    std::int32_t i = 0;
    std::uint64_t ts = 0;
    std::string_view s;
};

// One field's value on its way into a record.
struct FieldIn {
    bool null = true;
    bool shared = false;
    std::int32_t i = 0;
    std::uint64_t ts = 0;
    std::string_view s;
};

}  // namespace

struct TClientDataSet::Impl {
    struct Row {
        Byte* cur;             // null while the row is being inserted (values in the buffer)
        std::uint32_t fetch;   // index into fetched, kNotFetched for rows added in memory
        TUpdateStatus status;
    };

    explicit Impl(TClientDataSet& d) : ds(d) {}

    TClientDataSet& ds;
    detail::Layout layout;
    detail::Arena origArena, curArena;
    std::vector<Byte*> fetched;   // originals in fetch order: what CancelUpdates restores
    std::vector<Row> rows;        // the visible rows
    TDataSetState state = TDataSetState::dsInactive;
    int cur = -1;
    bool bof = true, eof = true;
    std::vector<Cell> buf;        // the row being edited or inserted
    bool modified = false;
    std::size_t nModified = 0, nInserted = 0, nDeleted = 0;
    std::vector<FieldIn> staging;
    std::vector<AnsiString> temps;
    std::vector<std::unique_ptr<TField>> ownFields;   // made by Open when there are no persistent fields
    int disabled = 0;                   // DisableControls depth
    bool changedWhileDisabled = false;  // a notification was held back
    bool activeWhileDisabled = false;   // ... and it was an open or a close

    bool Active() const { return state != TDataSetState::dsInactive; }
    bool Editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
    int Count() const { return static_cast<int>(rows.size()); }
    const Byte* Original(const Row& r) const { return r.fetch == kNotFetched ? nullptr : fetched[r.fetch]; }

    void CheckActive() const {
        if (!Active()) throw EDatabaseError(kClosedDataSet);
    }

    template <class F>
    void Notify(F&& f) {
        // Controls disabled: the links hear one reset at EnableControls
        // instead (a pass over every row must not update a grid per row).
        if (disabled > 0) {
            changedWhileDisabled = true;
            return;
        }
        // By index: a link may unregister itself from inside its callback.
        for (std::size_t i = 0; i < ds.sources_.size(); ++i) {
            TDataSource* s = ds.sources_[i];
            for (std::size_t j = 0; j < s->links_.size(); ++j) f(*s->links_[j]);
        }
    }
    void NotifyActive() {
        if (disabled > 0) {
            activeWhileDisabled = true;
            return;
        }
        Notify([](TDataLink& l) { l.ActiveChanged(); });
    }
    void Fire(const TDataSetNotifyEvent& e) {
        if (e) e(ds);
    }
    void CursorTo(int oldRow) {
        if (oldRow != cur) Notify([&](TDataLink& l) { l.CursorMoved(oldRow, cur); });
    }

    void BuildLayout() {
        const auto& fields = ds.fields_;
        const std::size_t n = fields.size();
        layout = {};
        layout.nb = (n + 7) / 8;
        layout.slots.resize(n);
        std::size_t off = 2 * layout.nb;
        for (std::size_t f = 0; f < n; ++f) {
            detail::Slot& s = layout.slots[f];
            s.kind = KindOf(fields[f]->DataType());
            s.textIndex = -1;
            s.size = 0;
            if (s.kind == SlotKind::Int) { s.offset = std::uint16_t(off); off += 4; }
            if (s.kind == SlotKind::TimeStamp) { s.offset = std::uint16_t(off); off += 8; }
        }
        int texts = 0;
        std::size_t maxSize = 0;
        for (std::size_t f = 0; f < n; ++f) {
            detail::Slot& s = layout.slots[f];
            if (s.kind != SlotKind::Text) continue;
            s.offset = std::uint16_t(off);
            off += 2;
            s.textIndex = texts++;
            s.size = std::max(fields[f]->Size(), 0);
            maxSize += std::size_t(s.size);
            layout.lastText = int(f);
        }
        if (off + maxSize > 0xFFFF) throw EDatabaseError("Record size too large");
        layout.textStart = std::uint16_t(off);
        buf.assign(n, Cell{});
        staging.assign(n, FieldIn{});
        temps.assign(n, AnsiString{});
    }

    std::size_t SizeOf(const std::vector<FieldIn>& in) const {
        std::size_t size = layout.textStart;
        for (std::size_t f = 0; f < in.size(); ++f)
            if (layout.slots[f].kind == SlotKind::Text && !in[f].null && !in[f].shared) size += in[f].s.size();
        return size;
    }

    void Write(Byte* dst, const std::vector<FieldIn>& in) const {
        std::memset(dst, 0, 2 * layout.nb);
        std::uint16_t pos = layout.textStart;
        for (std::size_t f = 0; f < in.size(); ++f) {
            const detail::Slot& s = layout.slots[f];
            const FieldIn& v = in[f];
            const Byte bit = Byte(1u << (f & 7));
            if (v.null) dst[f >> 3] |= bit;
            switch (s.kind) {
            case SlotKind::Int: {
                const std::int32_t i = v.null ? 0 : v.i;
                std::memcpy(dst + s.offset, &i, 4);
                break;
            }
            case SlotKind::TimeStamp: {
                const std::uint64_t ts = v.null ? 0 : v.ts;
                std::memcpy(dst + s.offset, &ts, 8);
                break;
            }
            case SlotKind::Text:
                if (v.shared) {
                    dst[layout.nb + (f >> 3)] |= bit;
                } else if (!v.null) {
                    std::memcpy(dst + pos, v.s.data(), v.s.size());
                    pos = std::uint16_t(pos + v.s.size());
                }
                detail::Layout::Store16(dst + s.offset, pos);
                break;
            }
        }
    }

    Value ReadRecord(const Byte* rec, const Byte* orig, int f) const {
        Value v;
        v.null = layout.IsNull(rec, f);
        if (v.null) return v;
        switch (layout.slots[f].kind) {
        case SlotKind::Int: v.i = layout.Int(rec, f); break;
        case SlotKind::TimeStamp: v.ts = layout.Stamp(rec, f); break;
        case SlotKind::Text: v.s = layout.IsShared(rec, f) ? layout.Text(orig, f) : layout.Text(rec, f); break;
        }
        return v;
    }

    Value Read(int row, int f) const {
        if (!Active() || row < 0 || row >= Count()) return {};
        if (Editing() && row == cur) {
            const Cell& c = buf[f];
            return {c.null, c.i, c.ts, c.s};
        }
        const Row& r = rows[row];
        return ReadRecord(r.cur, Original(r), f);
    }

    Value ReadOld(int row, int f) const {
        if (!Active() || row < 0 || row >= Count()) return {};
        const Byte* orig = Original(rows[row]);
        return orig ? ReadRecord(orig, nullptr, f) : Value{};
    }

    void Unpack(int row) {
        const Row& r = rows[row];
        const Byte* orig = Original(r);
        for (std::size_t f = 0; f < buf.size(); ++f) {
            const Value v = ReadRecord(r.cur, orig, int(f));
            Cell& c = buf[f];
            c.null = v.null;
            c.i = v.i;
            c.ts = v.ts;
            c.s.assign(v.s);
        }
    }

    void ClearBuffer() {
        for (Cell& c : buf) {
            c.null = true;
            c.i = 0;
            c.ts = 0;
            c.s.clear();
        }
    }

    // Packs the edit buffer into the row's current record.
    void Store(Row& r) {
        const Byte* orig = Original(r);
        for (std::size_t f = 0; f < buf.size(); ++f) {
            const Cell& c = buf[f];
            FieldIn& v = staging[f];
            v.null = c.null;
            v.i = c.i;
            v.ts = c.ts;
            v.s = c.s;
            v.shared = false;
            if (orig && layout.slots[f].kind == SlotKind::Text && c.null == layout.IsNull(orig, int(f)))
                v.shared = c.null || layout.Text(orig, int(f)) == std::string_view(c.s);
        }
        const std::size_t size = SizeOf(staging);
        Byte* dst = (r.cur && r.cur != orig && size <= layout.Size(r.cur)) ? r.cur : curArena.Allocate(size);
        Write(dst, staging);
        r.cur = dst;
    }

    Cell& Writable(const TField& field) {
        if (!Editing()) throw EDatabaseError(kNotEditing);
        return buf[std::size_t(field.Index())];
    }
    void Written() {
        modified = true;
        Notify([&](TDataLink& l) { l.RecordChanged(cur); });
    }

    void Fetch(dbx::TSQLQuery& q) {
        if (!q.Active()) q.Open();
        try {
            if (ds.fields_.empty()) {
                for (int i = 0; i < q.FieldCount(); ++i) {
                    dbx::TSQLField& c = q.Fields(i);
                    TFieldType t = c.DataType();
                    int size = c.Size();
                    if (KindOf(t) == SlotKind::Text && t != TFieldType::ftString) {
                        t = TFieldType::ftString;   // numerics beyond 32 bits, blobs: their text form
                        size = std::max(size, 32);
                    }
                    ownFields.push_back(std::make_unique<TField>(ds, c.FieldName(), t, size));
                }
            }
            BuildLayout();
            std::vector<dbx::TSQLField*> src(ds.fields_.size());
            for (std::size_t f = 0; f < src.size(); ++f) {
                src[f] = q.FindField(ds.fields_[f]->FieldName());
                if (!src[f]) throw EDatabaseError("Field '" + ds.fields_[f]->FieldName() + "' not found");
            }
            while (!q.Eof()) {
                for (std::size_t f = 0; f < src.size(); ++f) {
                    dbx::TSQLField& c = *src[f];
                    FieldIn& v = staging[f];
                    v.shared = false;
                    v.null = c.IsNull();
                    if (v.null) continue;
                    const detail::Slot& s = layout.slots[f];
                    switch (s.kind) {
                    case SlotKind::Int: v.i = c.AsInteger(); break;
                    case SlotKind::TimeStamp: v.ts = PackStamp(c.AsSQLTimeStamp()); break;
                    case SlotKind::Text:
                        if (c.DataType() == TFieldType::ftString) {
                            v.s = c.AsStringView();
                        } else {
                            temps[f] = c.AsString();
                            v.s = temps[f];
                        }
                        if (v.s.size() > std::size_t(s.size)) v.s = v.s.substr(0, std::size_t(s.size));
                        break;
                    }
                }
                Byte* rec = origArena.Allocate(SizeOf(staging));
                Write(rec, staging);
                fetched.push_back(rec);
                q.Next();
            }
            q.Close();
        } catch (...) {
            try { q.Close(); } catch (...) {}
            Reset();
            throw;
        }
        rows.resize(fetched.size());
        for (std::size_t i = 0; i < fetched.size(); ++i)
            rows[i] = Row{fetched[i], std::uint32_t(i), TUpdateStatus::usUnmodified};
    }

    void Activate() {
        state = TDataSetState::dsBrowse;
        cur = rows.empty() ? -1 : 0;
        bof = true;
        eof = rows.empty();
        modified = false;
        NotifyActive();
        Fire(ds.AfterOpen);
        Fire(ds.AfterScroll);
    }

    // Back to a closed data set with no rows.
    void Reset() {
        state = TDataSetState::dsInactive;
        rows.clear();
        rows.shrink_to_fit();
        fetched.clear();
        fetched.shrink_to_fit();
        origArena.Clear();
        curArena.Clear();
        cur = -1;
        bof = eof = true;
        modified = false;
        nModified = nInserted = nDeleted = 0;
        ownFields.clear();   // their destructors take them out of the field list
    }

    // Takes the row at pos out of the list; the cursor goes to the row that
    // followed it, or to the new last.
    void RemoveRow(int pos) {
        rows.erase(rows.begin() + pos);
        cur = rows.empty() ? -1 : std::min(pos, Count() - 1);
        bof = eof = rows.empty();
        Notify([&](TDataLink& l) { l.RecordRemoved(pos); });
        Notify([&](TDataLink& l) { l.CursorMoved(-1, cur); });
    }

    void StartInsert(int pos) {
        const int old = cur;
        rows.insert(rows.begin() + pos, Row{nullptr, kNotFetched, TUpdateStatus::usInserted});
        ClearBuffer();
        modified = false;
        state = TDataSetState::dsInsert;
        cur = pos;
        bof = eof = false;
        Notify([&](TDataLink& l) { l.RecordInserted(pos); });
        Notify([&](TDataLink& l) { l.CursorMoved(old < 0 ? -1 : (old >= pos ? old + 1 : old), pos); });
        Notify([](TDataLink& l) { l.StateChanged(); });
        Fire(ds.AfterScroll);
    }

    // The current values become the values as fetched; the log is emptied.
    void MergeChangeLog() {
        detail::Arena fresh;
        std::vector<Byte*> originals;
        originals.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& r = rows[i];
            const Byte* orig = Original(r);
            for (std::size_t f = 0; f < staging.size(); ++f) {
                const Value v = ReadRecord(r.cur, orig, int(f));
                staging[f] = FieldIn{v.null, false, v.i, v.ts, v.s};
            }
            Byte* rec = fresh.Allocate(SizeOf(staging));
            Write(rec, staging);
            originals.push_back(rec);
        }
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = Row{originals[i], std::uint32_t(i), TUpdateStatus::usUnmodified};
        origArena = std::move(fresh);
        curArena.Clear();
        fetched = std::move(originals);
        nModified = nInserted = nDeleted = 0;
    }

    std::size_t MemoryUsage() const {
        return origArena.Reserved() + curArena.Reserved() + fetched.capacity() * sizeof(Byte*) +
               rows.capacity() * sizeof(Row);
    }
};

// ---------------------------------------------------------------- TField

TField::TField(TClientDataSet& dataSet, const AnsiString& fieldName, TFieldType type, int size)
    : Alignment(IsNumeric(type) ? TAlignment::taRightJustify : TAlignment::taLeftJustify),
      dataSet_(&dataSet), name_(fieldName), type_(type), size_(size) {
    if (dataSet.Active()) throw EDatabaseError(kOpenDataSet);
    if (KindOf(type) == SlotKind::Text && size_ <= 0) size_ = type == TFieldType::ftString ? 20 : 32;
    if (KindOf(type) != SlotKind::Text) size_ = 0;
    index_ = dataSet.FieldCount();
    dataSet.fields_.push_back(this);
}

TField::~TField() {
    if (!dataSet_) return;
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
    auto& impl = dataSet_->impl();
    Cell& c = impl.Writable(*this);
    switch (KindOf(type_)) {
    case SlotKind::Int:
        c.i = v;
        break;
    case SlotKind::Text:
        c.s = rtl::IntToStr(v);
        if (c.s.size() > std::size_t(size_)) c.s.resize(std::size_t(size_));
        break;
    default:
        BadAccess(*this, SlotKind::Int);
    }
    c.null = false;
    impl.Written();
}

void TField::SetAsString(std::string_view v) {
    auto& impl = dataSet_->impl();
    Cell& c = impl.Writable(*this);
    switch (KindOf(type_)) {
    case SlotKind::Int:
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
    auto& impl = dataSet_->impl();
    Cell& c = impl.Writable(*this);
    switch (KindOf(type_)) {
    case SlotKind::TimeStamp:
        c.ts = PackStamp(v);
        break;
    case SlotKind::Text:
        c.s = dbx::TimeStampToText(v);
        if (c.s.size() > std::size_t(size_)) c.s.resize(std::size_t(size_));
        break;
    default:
        BadAccess(*this, SlotKind::TimeStamp);
    }
    c.null = false;
    impl.Written();
}

void TField::Clear() {
    auto& impl = dataSet_->impl();
    Cell& c = impl.Writable(*this);
    c.null = true;
    c.i = 0;
    c.ts = 0;
    c.s.clear();
    impl.Written();
}

AnsiString TField::DisplayText() const { return AsString(); }

bool TField::OldIsNull() const {
    const auto& impl = dataSet_->impl();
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

bool TField::IsNullAt(int row) const { return dataSet_->impl().Read(row, index_).null; }

std::int32_t TField::AsIntegerAt(int row) const { return IntegerOf(*this, dataSet_->impl().Read(row, index_)); }

AnsiString TField::DisplayTextAt(int row) const {
    return TextOf(dataSet_->impl().Read(row, index_), KindOf(type_));
}

// ---------------------------------------------------------------- TDataSource

TDataSource::~TDataSource() {
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    // A link that outlives its source (a grid freed after the data module)
    // must not call it afterwards.
    const std::vector<TDataLink*> links = std::move(links_);
    for (TDataLink* l : links) l->DataSourceDestroyed(this);
}

void TDataSource::SetDataSet(TClientDataSet* ds) {
    if (ds == dataSet_) return;
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    dataSet_ = ds;
    if (ds) ds->sources_.push_back(this);
    for (std::size_t i = 0; i < links_.size(); ++i) links_[i]->ActiveChanged();
}

void TDataSource::AddLink(TDataLink* link) {
    if (link && std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// ---------------------------------------------------------------- TClientDataSet

TClientDataSet::TClientDataSet() : impl_(std::make_unique<Impl>(*this)) {}

TClientDataSet::~TClientDataSet() {
    const std::vector<TDataSource*> sources = std::move(sources_);
    for (TDataSource* s : sources) s->dataSet_ = nullptr;
    impl_->Reset();
    for (TField* f : fields_) f->dataSet_ = nullptr;
    // Their sources now have no data set: what a grid shows goes with it.
    for (TDataSource* s : sources)
        for (std::size_t j = 0; j < s->links_.size(); ++j) s->links_[j]->ActiveChanged();
}

void TClientDataSet::Open() {
    if (Active()) return;
    if (!Provider || !Provider->DataSet) throw EDatabaseError(kNoProvider);
    impl_->Fetch(*Provider->DataSet);
    impl_->Activate();
}

void TClientDataSet::CreateDataSet() {
    Close();
    if (fields_.empty()) throw EDatabaseError("Cannot create a dataset without fields");
    impl_->BuildLayout();
    impl_->Activate();
}

void TClientDataSet::Close() {
    if (!Active()) return;
    impl_->Reset();
    impl_->NotifyActive();
}

bool TClientDataSet::Active() const { return impl_->Active(); }

TField* TClientDataSet::FindField(std::string_view name) const {
    for (TField* f : fields_)
        if (rtl::SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + AnsiString(name) + "' not found");
}

int TClientDataSet::RecordCount() const { return impl_->Count(); }

int TClientDataSet::RecNo() const { return impl_->cur + 1; }

void TClientDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    auto& d = *impl_;
    if (recNo < 1 || recNo > d.Count()) return;
    const int old = d.cur;
    d.cur = recNo - 1;
    d.bof = d.eof = false;
    d.CursorTo(old);
    d.Fire(AfterScroll);
}

bool TClientDataSet::Eof() const { return impl_->eof; }
bool TClientDataSet::Bof() const { return impl_->bof; }

void TClientDataSet::First() {
    CheckBrowseMode();
    auto& d = *impl_;
    const int old = d.cur;
    d.cur = d.rows.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.rows.empty();
    d.CursorTo(old);
    d.Fire(AfterScroll);
}

void TClientDataSet::Last() {
    CheckBrowseMode();
    auto& d = *impl_;
    const int old = d.cur;
    d.cur = d.Count() - 1;
    d.eof = true;
    d.bof = d.rows.empty();
    d.CursorTo(old);
    d.Fire(AfterScroll);
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }

int TClientDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    auto& d = *impl_;
    const int old = d.cur;
    if (distance > 0 && !d.eof) {
        d.bof = false;
        const long target = long(d.cur) + distance;
        if (target > d.Count() - 1) {
            d.cur = d.Count() - 1;
            d.eof = true;
        } else {
            d.cur = int(target);
        }
    } else if (distance < 0 && !d.bof) {
        d.eof = false;
        const long target = long(d.cur) + distance;
        if (target < 0) {
            d.cur = 0;
            d.bof = true;
        } else {
            d.cur = int(target);
        }
    }
    d.CursorTo(old);
    d.Fire(AfterScroll);
    return d.cur - old;
}

TDataSetState TClientDataSet::State() const { return impl_->state; }

void TClientDataSet::Edit() {
    auto& d = *impl_;
    d.CheckActive();
    if (d.Editing()) return;
    // Editing an empty data set adds a row to edit, as a grid typed into expects.
    if (d.rows.empty()) return Insert();
    d.Unpack(d.cur);
    d.modified = false;
    d.state = TDataSetState::dsEdit;
    d.Notify([](TDataLink& l) { l.StateChanged(); });
}

void TClientDataSet::Post() {
    auto& d = *impl_;
    d.CheckActive();
    if (!d.Editing()) return;
    d.Fire(BeforePost);
    Impl::Row& r = d.rows[std::size_t(d.cur)];
    if (d.state == TDataSetState::dsInsert) {
        d.Store(r);
        ++d.nInserted;
    } else if (d.modified) {
        d.Store(r);
        if (r.status == TUpdateStatus::usUnmodified) {
            r.status = TUpdateStatus::usModified;
            ++d.nModified;
        }
    }
    d.state = TDataSetState::dsBrowse;
    d.modified = false;
    const int row = d.cur;
    d.Notify([&](TDataLink& l) { l.RecordChanged(row); });
    d.Notify([](TDataLink& l) { l.StateChanged(); });
    d.Fire(AfterPost);
}

void TClientDataSet::Cancel() {
    auto& d = *impl_;
    if (d.state == TDataSetState::dsEdit) {
        d.state = TDataSetState::dsBrowse;
        d.modified = false;
        const int row = d.cur;
        d.Notify([&](TDataLink& l) { l.RecordChanged(row); });
        d.Notify([](TDataLink& l) { l.StateChanged(); });
    } else if (d.state == TDataSetState::dsInsert) {
        d.state = TDataSetState::dsBrowse;
        d.modified = false;
        d.RemoveRow(d.cur);
        d.Notify([](TDataLink& l) { l.StateChanged(); });
        d.Fire(AfterScroll);
    }
}

void TClientDataSet::Insert() {
    impl_->CheckActive();
    CheckBrowseMode();
    impl_->StartInsert(std::max(impl_->cur, 0));
}

void TClientDataSet::Append() {
    impl_->CheckActive();
    CheckBrowseMode();
    impl_->StartInsert(impl_->Count());
}

void TClientDataSet::Delete() {
    auto& d = *impl_;
    d.CheckActive();
    if (d.state == TDataSetState::dsInsert) return Cancel();
    CheckBrowseMode();
    if (d.rows.empty()) throw EDatabaseError(kEmptyDataSet);
    // May throw EAbort: then nothing below happens and the row stays.
    d.Fire(BeforeDelete);
    const int pos = d.cur;
    switch (d.rows[std::size_t(pos)].status) {
    case TUpdateStatus::usModified: --d.nModified; ++d.nDeleted; break;
    case TUpdateStatus::usInserted: --d.nInserted; break;
    default: ++d.nDeleted; break;
    }
    d.RemoveRow(pos);
    d.Fire(AfterDelete);
    d.Fire(AfterScroll);
}

void TClientDataSet::CheckBrowseMode() {
    auto& d = *impl_;
    d.CheckActive();
    if (!d.Editing()) return;
    if (d.modified) Post(); else Cancel();
}

bool TClientDataSet::Modified() const { return impl_->Editing() && impl_->modified; }

int TClientDataSet::ChangeCount() const {
    return int(impl_->nModified + impl_->nInserted + impl_->nDeleted);
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    const auto& d = *impl_;
    if (!d.Active() || d.cur < 0) return TUpdateStatus::usUnmodified;
    if (d.state == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
    return d.rows[std::size_t(d.cur)].status;
}

void TClientDataSet::CancelUpdates() {
    auto& d = *impl_;
    if (!d.Active()) return;
    d.state = TDataSetState::dsBrowse;
    d.modified = false;
    d.rows.resize(d.fetched.size());
    for (std::size_t i = 0; i < d.fetched.size(); ++i)
        d.rows[i] = Impl::Row{d.fetched[i], std::uint32_t(i), TUpdateStatus::usUnmodified};
    d.curArena.Clear();
    d.nModified = d.nInserted = d.nDeleted = 0;
    d.cur = d.rows.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.rows.empty();
    d.Notify([](TDataLink& l) { l.RecordsReset(); });
    d.Fire(AfterScroll);
}

void TClientDataSet::MergeChangeLog() {
    CheckBrowseMode();
    impl_->MergeChangeLog();
}

std::size_t TClientDataSet::MemoryUsage() const { return impl_->MemoryUsage(); }

void TClientDataSet::DisableControls() { ++impl_->disabled; }

void TClientDataSet::EnableControls() {
    auto& d = *impl_;
    if (d.disabled == 0 || --d.disabled > 0) return;
    const bool active = d.activeWhileDisabled, changed = d.changedWhileDisabled;
    d.activeWhileDisabled = d.changedWhileDisabled = false;
    if (active) d.Notify([](TDataLink& l) { l.ActiveChanged(); });
    else if (changed) d.Notify([](TDataLink& l) { l.RecordsReset(); });
}

bool TClientDataSet::ControlsDisabled() const { return impl_->disabled > 0; }

}  // namespace datasnap
