// The change log of TClientDataSet: what changed since the fetch, undoing
// it all (CancelUpdates) or making it the new original (MergeChangeLog).
#include "platform/datasnap/DBClientImpl.h"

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

}  // namespace datasnap
