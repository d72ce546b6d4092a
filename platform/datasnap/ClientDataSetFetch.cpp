// Opening from the provider: every row of the query packed into an original
// record, the query closed after the last.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include "platform/datasnap/DBClientImpl.h"

namespace datasnap {

namespace {

// Rows packed between two blocks of the open's pass: a block takes well under
// a millisecond, which the rows read ahead (a few 64 kB chunks) cover.
constexpr int kOpenPassBlock = 1024;

std::atomic<std::int64_t> gRowsOpening{0};

}  // namespace

std::int64_t RowsOpening() { return gRowsOpening.load(std::memory_order_relaxed); }

std::optional<TClientDataSet::Impl::PassEnd> TClientDataSet::Impl::Fetch(dbx::TSQLQuery& q) {
    if (!q.Active()) {
        // Every row is read at once: the query fetches ahead while the rows
        // are packed. Only for a read opened here; the query's own setting
        // comes back once it is open (it is read at Open).
        struct Restore {
            dbx::TSQLQuery& q;
            bool was;
            ~Restore() { q.FetchAhead = was; }
        } restore{q, q.FetchAhead};
        q.FetchAhead = true;
        q.Open();
    }
    gRowsOpening.store(0, std::memory_order_relaxed);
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
        // A text field over a column of another type holds the column's
        // text form; the rest read the column in their own kind.
        std::vector<char> asText(src.size());
        for (std::size_t f = 0; f < src.size(); ++f)
            asText[f] = layout.slots[f].kind == SlotKind::Text && src[f]->DataType() != TFieldType::ftString;
        // The open's own pass, a block of rows at a time, each block while
        // the query's thread fetches the next rows (the main thread waits
        // for them most of the time); rows past a failure are left alone.
        std::optional<TextPass> pass;
        if (ds.OpenRewrite.rewrite) pass = MakeTextPass(ds.OpenRewrite.fields, ds.OpenRewrite.rewrite);
        const std::function<void(int, Byte*)> place = [this](int row, Byte* rec) { PlaceRewritten(row, rec); };
        PassEnd end;
        int passed = 0;
        auto passTo = [&](int to) {
            if (!end.error) end.failed = RewriteRows(*pass, passed, to, curArena, place, nullptr, end.error);
            passed = to;
        };
        while (!q.Eof()) {
            for (std::size_t f = 0; f < src.size(); ++f) {
                const dbx::TSQLField& c = *src[f];
                FieldIn& v = staging[f];
                v.shared = false;
                const detail::Slot& s = layout.slots[f];
                switch (s.kind) {
                case SlotKind::Int: v.null = !c.TryInteger(v.i); break;
                case SlotKind::TimeStamp: {
                    TSQLTimeStamp t;
                    v.null = !c.TrySQLTimeStamp(t);
                    if (!v.null) v.ts = PackStamp(t);
                    break;
                }
                case SlotKind::Text:
                    if (asText[f]) {
                        v.null = c.IsNull();
                        if (!v.null) {
                            temps[f] = c.AsString();
                            v.s = temps[f];
                        }
                    } else {
                        v.null = !c.TryStringView(v.s);
                    }
                    if (!v.null && v.s.size() > std::size_t(s.size)) v.s = v.s.substr(0, std::size_t(s.size));
                    break;
                }
            }
            Byte* rec = origArena.Allocate(SizeOf(staging));
            Write(rec, staging);
            rows.push_back(Row{rec, std::uint32_t(fetched.size()), TUpdateStatus::usUnmodified});
            fetched.push_back(rec);
            if (Count() % kOpenPassBlock == 0) gRowsOpening.store(Count(), std::memory_order_relaxed);
            if (pass && Count() - passed >= kOpenPassBlock) passTo(Count());
            q.Next();
        }
        q.Close();
        gRowsOpening.store(Count(), std::memory_order_relaxed);
        if (!pass) return std::nullopt;
        passTo(Count());
        return end;
    } catch (...) {
        try { q.Close(); } catch (...) {}
        Reset();
        throw;
    }
}

void TClientDataSet::Open() {
    if (Active()) return;
    if (!Provider || !Provider->DataSet) throw EDatabaseError(kNoProvider);
    impl_->Fire(BeforeOpen);
    impl_->Activate(impl_->Fetch(*Provider->DataSet));
}

}  // namespace datasnap
