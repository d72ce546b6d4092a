// The change log of TClientDataSet: what changed since the fetch, undoing
// it all (CancelUpdates) or making it the new original (MergeChangeLog).
#include "platform/datasnap/DBClientImpl.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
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

TClientDataSet::Impl::TextPass TClientDataSet::Impl::MakeTextPass(const std::vector<TField*>& fields,
                                                                   const TTextRewrite& rewrite) const {
    TextPass p;
    for (const TField* f : fields) {
        if (!f || &f->DataSet() != &ds || KindOf(f->DataType()) != SlotKind::Text)
            throw EDatabaseError("RewriteTexts takes this data set's text fields");
        p.index.push_back(std::size_t(f->Index()));
    }
    p.touched.assign(staging.size(), 0);
    for (std::size_t f : p.index) p.touched[f] = 1;
    p.rewrite = &rewrite;
    return p;
}

int TClientDataSet::Impl::RewriteRows(const TextPass& pass, int from, int to, detail::Arena& arena,
                                      const std::function<void(int, Byte*)>& put, const std::atomic<int>* stop,
                                      std::exception_ptr& error) const {
    std::vector<FieldIn> in(staging.size());
    std::vector<AnsiString> out(pass.index.size());
    for (int row = from; row < to; ++row) {
        if (stop && row > stop->load(std::memory_order_relaxed)) return INT_MAX;
        try {
            const Row& r = rows[std::size_t(row)];
            const Byte* orig = Original(r);
            for (std::size_t f = 0; f < in.size(); ++f) {
                const Value v = ReadRecord(r.cur, orig, int(f));
                in[f] = FieldIn{v.null, false, v.i, v.ts, v.s};
            }
            bool written = false;
            for (std::size_t k = 0; k < pass.index.size(); ++k) {
                FieldIn& v = in[pass.index[k]];
                if (!(*pass.rewrite)(std::size_t(row), k, v.null ? std::string_view() : v.s, out[k])) continue;
                v.null = false;
                v.s = std::string_view(out[k]).substr(0, std::size_t(layout.slots[pass.index[k]].size));
                written = true;
            }
            if (!written) continue;
            // What is as fetched stays shared with the original record;
            // the record is new (the values read may lie in the old one's
            // bytes).
            for (std::size_t f = 0; f < in.size(); ++f) {
                if (!orig || layout.slots[f].kind != SlotKind::Text) continue;
                if (!pass.touched[f] && r.cur == orig)
                    in[f].shared = true;
                else if (in[f].null == layout.IsNull(orig, int(f)))
                    in[f].shared = in[f].null || layout.Text(orig, int(f)) == in[f].s;
            }
            Byte* rec = arena.Allocate(SizeOf(in));
            Write(rec, in);
            put(row, rec);
        } catch (...) {
            // This row stays as it was; so does every row after it.
            error = std::current_exception();
            return row;
        }
    }
    return INT_MAX;
}

void TClientDataSet::Impl::PlaceRewritten(int row, Byte* rec) {
    Row& r = rows[std::size_t(row)];
    r.cur = rec;
    if (r.status == TUpdateStatus::usUnmodified) {
        r.status = TUpdateStatus::usModified;
        ++nModified;
    }
}

void TClientDataSet::RewriteTexts(const std::vector<TField*>& fields, const TTextRewrite& rewrite, unsigned threads) {
    auto& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    const Impl::TextPass pass = d.MakeTextPass(fields, rewrite);
    const int n = d.Count();
    if (threads == 0)
        threads = std::min({std::max(1u, std::thread::hardware_concurrency()), 8u,
                            unsigned(std::max(1, n / kRowsPerThread))});
    threads = std::max(1u, std::min(threads, unsigned(std::max(1, n))));

    int failed = INT_MAX;
    std::exception_ptr error;
    if (threads == 1) {
        failed = d.RewriteRows(pass, 0, n, d.curArena, [&](int row, Byte* rec) { d.PlaceRewritten(row, rec); },
                               nullptr, error);
    } else {
        // Side by side, each part into an arena and a slot per row of its
        // own; the records go in place afterwards, up to the first failure,
        // so that what the list shows is what one walk would have left.
        // The first row whose rewrite raised: rows past it need not be read.
        std::atomic<int> stop{INT_MAX};
        struct Part {
            int from = 0, to = 0;
            detail::Arena arena;
            int failed = INT_MAX;
            std::exception_ptr error;
        };
        std::vector<Part> parts(threads);
        for (unsigned t = 0; t < threads; ++t) {
            parts[t].from = int(std::int64_t(n) * t / threads);
            parts[t].to = int(std::int64_t(n) * (t + 1) / threads);
        }
        std::vector<Byte*> made(std::size_t(n), nullptr);
        const std::function<void(int, Byte*)> put = [&](int row, Byte* rec) { made[std::size_t(row)] = rec; };
        auto walk = [&](Part& p) {
            p.failed = d.RewriteRows(pass, p.from, p.to, p.arena, put, &stop, p.error);
            for (int seen = stop.load(); p.failed < seen && !stop.compare_exchange_weak(seen, p.failed);) {
            }
        };
        {
            std::vector<std::jthread> workers;
            for (unsigned t = 1; t < threads; ++t) workers.emplace_back([&, t] { walk(parts[t]); });
            walk(parts[0]);
        }
        for (Part& p : parts) {
            if (p.failed < failed) {
                failed = p.failed;
                error = p.error;
            }
            d.curArena.Adopt(std::move(p.arena));
        }
        for (int row = 0; row < std::min(n, failed); ++row)
            if (made[std::size_t(row)]) d.PlaceRewritten(row, made[std::size_t(row)]);
    }

    d.PassEnded({failed, error});
    d.Notify([](TDataLink& l) { l.RecordsReset(); });
    if (error) std::rethrow_exception(error);
}

}  // namespace datasnap
