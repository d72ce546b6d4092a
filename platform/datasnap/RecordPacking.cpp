// How TClientDataSet packs rows into records and reads them back: the layout
// built from the fields, writing a record, reading a value from a record or
// from the edit buffer, and the timestamps in 56 bits.
#include <algorithm>
#include <cstring>

#include "platform/datasnap/DBClientImpl.h"

namespace datasnap {

namespace detail {

// Field types reduce to three slot kinds, and the layout built from them fixes where each value
// lies in a record. BuildLayout must run before any row is read or edited, as it also sizes the
// edit buffer and the staging list. During an edit, written values gather in cells stamped with
// the edit's generation, and reads of that row prefer those cells to the record. Store then merges
// cells and untouched values into staging, measures them and packs them into a new or reused
// record. Originals are only read here, so old values stay available.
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

// Timestamps in 56 bits: year 16, month 4, day 5, hour 5, minute 6,
// second 6, fractions 14 (up to 9999 ten-thousandths).
std::uint64_t PackStamp(const TSQLTimeStamp& t) {
    // Only the bit width is checked, not the calendar: a larger or negative part would spill into
    // its neighbours' bits. Month has 4 bits, so 0 to 15 pass and 16 raises.
    auto in = [](int v, int bits) { return v >= 0 && v < (1 << bits); };
    if (!in(t.Year, 16) || !in(t.Month, 4) || !in(t.Day, 5) || !in(t.Hour, 5) || !in(t.Minute, 6) ||
        !in(t.Second, 6) || !in(t.Fractions, 14))
        throw rtl::EConvertError("Invalid date and time value");
    // The largest unit stands highest, so packed stamps compare in time order as plain integers.
    // The fractions take bits 0 to 13, the seconds start at 14, and the year starts at 40.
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

}  // namespace detail

void TClientDataSet::Impl::BuildLayout() {
    const auto& fields = ds.fields_;
    const std::size_t n = fields.size();
    layout = {};
    // One bit per field, rounded up to whole bytes: 8 fields need 1 byte, 9 need 2. The fixed
    // slots begin after both bitmaps.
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
    // A second pass keeps the text end offsets side by side, since a text finds its start in the
    // two bytes before its own offset. For an integer, a text of 20 and a timestamp: bitmaps 0-1,
    // integer at 2, timestamp at 6, end offset at 14, text from 16.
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
    // Positions in a record are 16-bit, so the longest possible record, with every text at full
    // size, must end within 65535; the example above needs 36.
    if (off + maxSize > 0xFFFF) throw EDatabaseError("Record size too large");
    layout.textStart = std::uint16_t(off);
    // New cells have generation 0, which editGen does not keep, so none of them counts as written.
    buf.assign(n, Cell{});
    staging.assign(n, FieldIn{});
    temps.assign(n, AnsiString{});
}

std::size_t TClientDataSet::Impl::SizeOf(const std::vector<FieldIn>& in) const {
    // textStart already covers the bitmaps, fixed slots and offset table; only texts the record
    // holds itself add to it. Write relies on the same rule, so the two must change together.
    std::size_t size = layout.textStart;
    for (std::size_t f = 0; f < in.size(); ++f)
        if (layout.slots[f].kind == SlotKind::Text && !in[f].null && !in[f].shared) size += in[f].s.size();
    return size;
}

void TClientDataSet::Impl::Write(Byte* dst, const std::vector<FieldIn>& in) const {
    // The bitmaps are cleared because bits are only ever set below; the rest of the record is
    // written in full.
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
            // Stored even for a null or shared text, whose length is then zero, because the next
            // text starts here. With textStart 16, "ab", null and "xyz" end at 18, 18 and 21.
            detail::Layout::Store16(dst + s.offset, pos);
            break;
        }
    }
}

// A null is returned before the shared bit is looked at, so a shared null never reaches orig. orig
// may be null when rec is itself an original, since those have no shared texts.
Value TClientDataSet::Impl::ReadRecord(const Byte* rec, const Byte* orig, int f) const {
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

Value TClientDataSet::Impl::Read(int row, int f) const {
    if (!Active() || row < 0 || row >= Count()) return {};
    // Only the edited row can have values in the buffer, and only those written in this edit; its
    // other fields fall through to the record.
    if (Editing() && row == cur && Loaded(std::size_t(f))) {
        const Cell& c = buf[f];
        return {c.null, c.i, c.ts, c.s};
    }
    const Row& r = rows[row];
    return ReadRecord(r.cur, Original(r), f);
}

Value TClientDataSet::Impl::ReadOld(int row, int f) const {
    if (!Active() || row < 0 || row >= Count()) return {};
    const Byte* orig = Original(rows[row]);
    return orig ? ReadRecord(orig, nullptr, f) : Value{};
}

void TClientDataSet::Impl::BeginEdit() {
    // Raising the generation makes every cell stale without touching it. When the counter wraps to
    // 0, the cells are reset as well, or one last written long ago could match a later edit.
    if (++editGen == 0) {
        for (Cell& c : buf) c.gen = 0;
        editGen = 1;
    }
}

Cell& TClientDataSet::Impl::Load(std::size_t f) {
    Cell& c = buf[f];
    if (c.gen == editGen) return c;
    const Row& r = rows[std::size_t(cur)];
    const Value v = ReadRecord(r.cur, Original(r), int(f));
    c.null = v.null;
    c.i = v.i;
    c.ts = v.ts;
    c.s.assign(v.s);
    // Stamped last, so if copying the text raises, the cell still counts as not loaded.
    c.gen = editGen;
    return c;
}

void TClientDataSet::Impl::ClearBuffer() {
    // Every cell is marked as holding a null, so reads and Store do not turn to the record, which
    // a row being inserted does not have.
    BeginEdit();
    for (Cell& c : buf) {
        c.gen = editGen;
        c.null = true;
        c.i = 0;
        c.ts = 0;
        c.s.clear();
    }
}

void TClientDataSet::Impl::Store(Row& r) {
    const Byte* orig = Original(r);
    const Byte* old = r.cur;   // null while inserting: every cell then holds its value
    // A value not written in this edit is taken from the row's record as it
    // stands; one held in that record's own bytes forbids rewriting it in place.
    bool fromOld = false;
    for (std::size_t f = 0; f < buf.size(); ++f) {
        FieldIn& v = staging[f];
        const bool text = layout.slots[f].kind == SlotKind::Text;
        if (!Loaded(f) && orig && old == orig) {
            // A row's first change since the fetch: what this edit left
            // alone is the original's value, a text shared with it.
            v.null = layout.IsNull(orig, int(f));
            // Set for nulls too. v.s may still hold a view from an earlier Store, but neither
            // SizeOf nor Write looks at the text of a shared value.
            v.shared = text;
            if (!v.null && layout.slots[f].kind == SlotKind::Int) v.i = layout.Int(orig, int(f));
            if (!v.null && layout.slots[f].kind == SlotKind::TimeStamp) v.ts = layout.Stamp(orig, int(f));
            continue;
        }
        if (Loaded(f)) {
            const Cell& c = buf[f];
            v.null = c.null;
            v.i = c.i;
            v.ts = c.ts;
            v.s = c.s;
        } else {
            const Value x = ReadRecord(old, orig, int(f));
            v.null = x.null;
            v.i = x.i;
            v.ts = x.ts;
            v.s = x.s;
        }
        v.shared = false;
        // Sharing is decided by content, not by whether the field was written: a text changed from
        // "ACME" to "X" and back is shared again and takes no bytes. Two nulls also count as
        // equal.
        if (orig && text && v.null == layout.IsNull(orig, int(f)))
            v.shared = v.null || layout.Text(orig, int(f)) == v.s;
        // Such a text is a view into the record that might be overwritten. With "ab", "cd" and
        // "ef" becoming "wxyz", "cd" and null, the size still fits, but writing "wxyz" in place
        // would destroy "cd" before it is copied.
        if (text && !v.shared && !v.null && !Loaded(f) && old != orig) fromOld = true;
    }
    const std::size_t size = SizeOf(staging);
    // The original is never reused, as old values and shared texts are read from it. Size gives
    // the length last written, not the space once allocated: a record cut from 26 bytes to 20
    // moves to new memory when it needs 24. The bytes left behind stay in the arena until it is
    // cleared.
    Byte* dst = (old && old != orig && !fromOld && size <= layout.Size(old)) ? r.cur : curArena.Allocate(size);
    Write(dst, staging);
    r.cur = dst;
}

std::size_t TClientDataSet::Impl::MemoryUsage() const {
    // Counts what is reserved, whole arena chunks and vector capacity, not just the bytes in use,
    // so replaced records are included.
    return origArena.Reserved() + curArena.Reserved() + fetched.capacity() * sizeof(Byte*) +
           rows.capacity() * sizeof(Row);
}

std::size_t TClientDataSet::MemoryUsage() const { return impl_->MemoryUsage(); }

}  // namespace datasnap
