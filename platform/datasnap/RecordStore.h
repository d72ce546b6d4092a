#pragma once
// Row storage of TClientDataSet (private to the data set).
//
// A list of 100,000 terminals must stay near 300 bytes a row, original and
// current values together, and the after-open pass rewrites three texts of
// every row, so rows are packed records in arenas, not a value object per
// cell:
//
//   [null bits: nb bytes][shared bits: nb bytes]
//   [fixed slots: 4 bytes per integer, 8 per timestamp (bit-packed)]
//   [one uint16 end offset per text field][text bytes, back to back]
//
// Text field k runs from the end offset of text field k-1 (for the first,
// from the end of the offset table) to its own end offset, so a record needs
// no length header: its size is the last end offset. A shared bit, used only
// in current records, says the text is the one in the row's original record
// and is read from there: what the pass leaves alone (the company name) is
// held once. Integers and timestamps are always in place; sharing them would
// save nothing.
//
// Records are never freed one by one: originals live in one arena, dropped
// on Close; current values of changed and inserted rows in another, dropped
// on CancelUpdates and Close. A row changed again rewrites its current
// record in place when the new values fit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace datasnap::detail {

using Byte = unsigned char;

class Arena {
public:
    Byte* Allocate(std::size_t n) {
        if (n > left_) {
            const std::size_t size = std::max(kChunk, n);
            chunks_.emplace_back(new Byte[size]);
            next_ = chunks_.back().get();
            left_ = size;
            reserved_ += size;
        }
        Byte* p = next_;
        next_ += n;
        left_ -= n;
        return p;
    }
    void Clear() {
        chunks_.clear();
        next_ = nullptr;
        left_ = reserved_ = 0;
    }
    std::size_t Reserved() const { return reserved_; }
    // Takes over another arena's memory, freed with this one's; this one
    // goes on allocating where it stood.
    void Adopt(Arena&& o) {
        for (auto& c : o.chunks_) chunks_.push_back(std::move(c));
        reserved_ += o.reserved_;
        o.Clear();
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::unique_ptr<Byte[]>> chunks_;
    Byte* next_ = nullptr;
    std::size_t left_ = 0, reserved_ = 0;
};

enum class SlotKind : std::uint8_t { Int, TimeStamp, Text };

struct Slot {
    SlotKind kind;
    std::uint16_t offset;   // Int, TimeStamp: the value; Text: its end offset
    int textIndex;          // Text only: 0 for the first text field
    int size;               // Text only: most bytes held
};

struct Layout {
    std::vector<Slot> slots;
    std::size_t nb = 0;            // bytes of each bitmap
    std::uint16_t textStart = 0;   // first text byte (end of the offset table)
    int lastText = -1;             // slot index of the last text field

    static std::uint16_t Load16(const Byte* p) { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    static void Store16(Byte* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

    bool IsNull(const Byte* r, int f) const { return (r[f >> 3] >> (f & 7)) & 1; }
    bool IsShared(const Byte* r, int f) const { return (r[nb + (f >> 3)] >> (f & 7)) & 1; }
    std::int32_t Int(const Byte* r, int f) const {
        std::int32_t v; std::memcpy(&v, r + slots[f].offset, 4); return v;
    }
    std::uint64_t Stamp(const Byte* r, int f) const {
        std::uint64_t v; std::memcpy(&v, r + slots[f].offset, 8); return v;
    }
    std::string_view Text(const Byte* r, int f) const {
        const Slot& s = slots[f];
        const std::uint16_t begin = s.textIndex == 0 ? textStart : Load16(r + s.offset - 2);
        const std::uint16_t end = Load16(r + s.offset);
        return {reinterpret_cast<const char*>(r) + begin, static_cast<std::size_t>(end - begin)};
    }
    std::size_t Size(const Byte* r) const {
        return lastText < 0 ? textStart : Load16(r + slots[lastText].offset);
    }
};

}  // namespace datasnap::detail
