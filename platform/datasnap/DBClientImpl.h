#pragma once
// The private side of TClientDataSet, shared by its sources: the Impl struct
// (rows, records, edit buffer, notifications) and the value types it moves
// between fields and records. Not for code outside platform/datasnap.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datasnap/DBClient.h"
#include "platform/datasnap/RecordStore.h"

namespace datasnap {

namespace detail {

constexpr std::uint32_t kNotFetched = std::numeric_limits<std::uint32_t>::max();

const char* const kClosedDataSet = "Cannot perform this operation on a closed dataset";
const char* const kEmptyDataSet = "Cannot perform this operation on an empty dataset";
const char* const kOpenDataSet = "Cannot perform this operation on an open dataset";
const char* const kNotEditing = "Dataset not in edit or insert mode";
const char* const kNoProvider = "Missing data provider or data packet";

SlotKind KindOf(TFieldType t);
std::uint64_t PackStamp(const TSQLTimeStamp& t);
TSQLTimeStamp UnpackStamp(std::uint64_t v);

// The current value of a field in the edit buffer. Edit copies nothing: a
// cell holds the field's value only once it has been written in this edit
// (gen equal to the data set's editGen); until then the value is read from
// the row's record.
struct Cell {
    std::uint32_t gen = 0;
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

}  // namespace detail

using detail::Byte;
using detail::Cell;
using detail::FieldIn;
using detail::KindOf;
using detail::kClosedDataSet;
using detail::kEmptyDataSet;
using detail::kNoProvider;
using detail::kNotEditing;
using detail::kNotFetched;
using detail::kOpenDataSet;
using detail::PackStamp;
using detail::SlotKind;
using detail::UnpackStamp;
using detail::Value;
using rtl::EDatabaseError;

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
    std::uint32_t editGen = 1;    // see Cell
    std::vector<FieldIn> staging;
    mutable std::vector<AnsiString> temps;   // text forms handed out as views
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

    // Record packing (RecordPacking.cpp).
    void BuildLayout();
    std::size_t SizeOf(const std::vector<FieldIn>& in) const;
    void Write(Byte* dst, const std::vector<FieldIn>& in) const;
    Value ReadRecord(const Byte* rec, const Byte* orig, int f) const;
    Value Read(int row, int f) const;
    Value ReadOld(int row, int f) const;
    bool Loaded(std::size_t f) const { return buf[f].gen == editGen; }
    // A new edit of the current row: no cell holds a value yet.
    void BeginEdit();
    // The cell of field f, holding the row's value if it did not yet.
    Cell& Load(std::size_t f);
    void ClearBuffer();
    // Packs the edit buffer into the row's current record.
    void Store(Row& r);

    Cell& Writable(const TField& field) {
        if (!Editing()) throw EDatabaseError(kNotEditing);
        return Load(std::size_t(field.Index()));
    }
    // The same for a write that replaces the whole value and cannot fail
    // half-way: nothing is loaded first.
    Cell& Overwritten(const TField& field) {
        if (!Editing()) throw EDatabaseError(kNotEditing);
        Cell& c = buf[std::size_t(field.Index())];
        c.gen = editGen;
        return c;
    }
    void Written() {
        modified = true;
        Notify([&](TDataLink& l) { l.RecordChanged(cur); });
    }

    // Where a pass ended: the row whose rewrite raised, with its exception,
    // or INT_MAX.
    struct PassEnd {
        int failed = std::numeric_limits<int>::max();
        std::exception_ptr error;
    };

    // Fetching (ClientDataSetFetch.cpp); with OpenRewrite, where its pass
    // ended.
    std::optional<PassEnd> Fetch(dbx::TSQLQuery& q);

    // Opening, closing, rows coming and going (ClientDataSet.cpp). After a
    // pass at the open, the cursor stands where it ended, and its exception
    // goes on after AfterOpen.
    void Activate(std::optional<PassEnd> pass = std::nullopt);
    // Back to a closed data set with no rows.
    void Reset();
    // Takes the row at pos out of the list; the cursor goes to the row that
    // followed it, or to the new last.
    void RemoveRow(int pos);
    void StartInsert(int pos);

    // The change log (ChangeLog.cpp).
    // The current values become the values as fetched; the log is emptied.
    void MergeChangeLog();

    // A rewrite of text fields (RewriteTexts, OpenRewrite): the fields by
    // position, and which positions are among them.
    struct TextPass {
        std::vector<std::size_t> index;
        std::vector<char> touched;
        const TTextRewrite* rewrite = nullptr;
    };
    // Raises unless every field is one of this data set's text fields.
    TextPass MakeTextPass(const std::vector<TField*>& fields, const TTextRewrite& rewrite) const;
    // Rewrites rows [from, to) in order, each new record made in arena and
    // handed to put(row, record); reads the rows only. Returns the row whose
    // rewrite raised, its exception in error (the rows after it untouched),
    // or INT_MAX. Stops early past *stop, another part's failure.
    int RewriteRows(const TextPass& pass, int from, int to, detail::Arena& arena,
                    const std::function<void(int, Byte*)>& put, const std::atomic<int>* stop,
                    std::exception_ptr& error) const;
    // A rewritten record into its row, which stands in the log as modified.
    void PlaceRewritten(int row, Byte* rec);
    // The cursor where a pass ends: past the last row, or on the row that
    // failed (error set).
    void PassEnded(const PassEnd& end) {
        if (end.error) {
            cur = end.failed;
            bof = end.failed == 0;
            eof = false;
        } else {
            cur = Count() - 1;
            bof = rows.empty();
            eof = true;
        }
    }

    // The bytes the records and the row index hold (RecordPacking.cpp).
    std::size_t MemoryUsage() const;
};

}  // namespace datasnap
