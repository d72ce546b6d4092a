// The change log of TClientDataSet: what changed since the fetch, undoing
// it all (CancelUpdates) or making it the new original (MergeChangeLog).
#include "platform/datasnap/DBClientImpl.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <thread>

namespace datasnap {

void TClientDataSet::Impl::MergeChangeLog() {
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

namespace {

// Rows a thread of the pass takes at the least: below it, starting a thread
// costs more than it saves.
constexpr int kRowsPerThread = 16384;

}  // namespace

void TClientDataSet::RewriteTexts(const std::vector<TField*>& fields, const TTextRewrite& rewrite, unsigned threads) {
    auto& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    std::vector<std::size_t> index;
    for (const TField* f : fields) {
        if (!f || &f->DataSet() != this || KindOf(f->DataType()) != SlotKind::Text)
            throw EDatabaseError("RewriteTexts takes this data set's text fields");
        index.push_back(std::size_t(f->Index()));
    }
    std::vector<char> touched(d.staging.size());
    for (std::size_t f : index) touched[f] = 1;
    const int n = d.Count();
    if (threads == 0)
        threads = std::min({std::max(1u, std::thread::hardware_concurrency()), 8u,
                            unsigned(std::max(1, n / kRowsPerThread))});
    threads = std::max(1u, std::min(threads, unsigned(std::max(1, n))));

    // The first row whose rewrite raised: rows past it need not be read.
    std::atomic<int> stop{INT_MAX};
    struct Part {
        int from = 0, to = 0;
        detail::Arena arena;
        int failed = INT_MAX;   // the row whose rewrite raised
        std::exception_ptr error;
    };
    // Rewrites rows [p.from, p.to); each new record, in `arena`, goes to
    // put(row, record). Reads the rows only: the records are put in place by
    // the caller of put.
    auto walk = [&](Part& p, detail::Arena& arena, auto&& put) {
        std::vector<FieldIn> in(d.staging.size());
        std::vector<AnsiString> out(index.size());
        for (int row = p.from; row < p.to; ++row) {
            if (row > stop.load(std::memory_order_relaxed)) return;
            try {
                const Impl::Row& r = d.rows[std::size_t(row)];
                const Byte* orig = d.Original(r);
                for (std::size_t f = 0; f < in.size(); ++f) {
                    const Value v = d.ReadRecord(r.cur, orig, int(f));
                    in[f] = FieldIn{v.null, false, v.i, v.ts, v.s};
                }
                bool written = false;
                for (std::size_t k = 0; k < index.size(); ++k) {
                    FieldIn& v = in[index[k]];
                    if (!rewrite(std::size_t(row), k, v.null ? std::string_view() : v.s, out[k])) continue;
                    v.null = false;
                    v.s = std::string_view(out[k]).substr(0, std::size_t(d.layout.slots[index[k]].size));
                    written = true;
                }
                if (!written) continue;
                // What is as fetched stays shared with the original record;
                // the record is new (the values read may lie in the old
                // one's bytes).
                for (std::size_t f = 0; f < in.size(); ++f) {
                    if (!orig || d.layout.slots[f].kind != SlotKind::Text) continue;
                    if (!touched[f] && r.cur == orig)
                        in[f].shared = true;
                    else if (in[f].null == d.layout.IsNull(orig, int(f)))
                        in[f].shared = in[f].null || d.layout.Text(orig, int(f)) == in[f].s;
                }
                Byte* rec = arena.Allocate(d.SizeOf(in));
                d.Write(rec, in);
                put(row, rec);
            } catch (...) {
                // This row stays as it was; so does every row after it.
                p.failed = row;
                p.error = std::current_exception();
                for (int seen = stop.load(); row < seen && !stop.compare_exchange_weak(seen, row);) {
                }
                return;
            }
        }
    };
    auto place = [&](int row, Byte* rec) {
        Impl::Row& r = d.rows[std::size_t(row)];
        r.cur = rec;
        if (r.status == TUpdateStatus::usUnmodified) {
            r.status = TUpdateStatus::usModified;
            ++d.nModified;
        }
    };

    std::vector<Part> parts(threads);
    for (unsigned t = 0; t < threads; ++t) {
        parts[t].from = int(std::int64_t(n) * t / threads);
        parts[t].to = int(std::int64_t(n) * (t + 1) / threads);
    }
    int failed = INT_MAX;
    std::exception_ptr error;
    if (threads == 1) {
        walk(parts[0], d.curArena, place);
        failed = parts[0].failed;
        error = parts[0].error;
    } else {
        // Side by side, each part into an arena and a slot per row of its
        // own; the records go in place afterwards, up to the first failure,
        // so that what the list shows is what one walk would have left.
        std::vector<Byte*> made(std::size_t(n), nullptr);
        auto put = [&](int row, Byte* rec) { made[std::size_t(row)] = rec; };
        {
            std::vector<std::jthread> workers;
            for (unsigned t = 1; t < threads; ++t)
                workers.emplace_back([&, t] { walk(parts[t], parts[t].arena, put); });
            walk(parts[0], parts[0].arena, put);
        }
        for (Part& p : parts) {
            if (p.failed < failed) {
                failed = p.failed;
                error = p.error;
            }
            d.curArena.Adopt(std::move(p.arena));
        }
        for (int row = 0; row < std::min(n, failed); ++row)
            if (made[std::size_t(row)]) place(row, made[std::size_t(row)]);
    }

    // Where the walk stands: past the last row, or on the row that failed.
    if (error) {
        d.cur = failed;
        d.bof = failed == 0;
        d.eof = false;
    } else {
        d.cur = n - 1;
        d.bof = d.rows.empty();
        d.eof = true;
    }
    d.Notify([](TDataLink& l) { l.RecordsReset(); });
    if (error) std::rethrow_exception(error);
}

}  // namespace datasnap
