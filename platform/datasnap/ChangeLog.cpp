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

void TClientDataSet::RewriteTexts(const std::vector<TField*>& fields, const TTextRewrite& rewrite) {
    auto& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    std::vector<std::size_t> index;
    for (const TField* f : fields) {
        if (!f || &f->DataSet() != this || KindOf(f->DataType()) != SlotKind::Text)
            throw EDatabaseError("RewriteTexts takes this data set's text fields");
        index.push_back(std::size_t(f->Index()));
    }
    std::vector<AnsiString> out(index.size());
    std::vector<char> touched(d.staging.size());
    for (std::size_t f : index) touched[f] = 1;
    auto& in = d.staging;
    // Where the walk stands: past the last row, or on the row that failed.
    auto finish = [&](int row, bool past) {
        d.cur = row;
        d.bof = d.rows.empty() || (!past && row == 0);
        d.eof = d.rows.empty() || past;
        d.Notify([](TDataLink& l) { l.RecordsReset(); });
    };
    for (int row = 0; row < d.Count(); ++row) {
        Impl::Row& r = d.rows[std::size_t(row)];
        const Byte* orig = d.Original(r);
        for (std::size_t f = 0; f < in.size(); ++f) {
            const Value v = d.ReadRecord(r.cur, orig, int(f));
            in[f] = FieldIn{v.null, false, v.i, v.ts, v.s};
        }
        bool written = false;
        try {
            for (std::size_t k = 0; k < index.size(); ++k) {
                FieldIn& v = in[index[k]];
                if (!rewrite(k, v.null ? std::string_view() : v.s, out[k])) continue;
                v.null = false;
                v.s = std::string_view(out[k]).substr(0, std::size_t(d.layout.slots[index[k]].size));
                written = true;
            }
        } catch (...) {
            finish(row, false);
            throw;
        }
        if (!written) continue;
        // What is as fetched stays shared with the original record; the
        // record is new (the values read may lie in the old one's bytes).
        for (std::size_t f = 0; f < in.size(); ++f) {
            if (!orig || d.layout.slots[f].kind != SlotKind::Text) continue;
            if (!touched[f] && r.cur == orig)
                in[f].shared = true;
            else if (in[f].null == d.layout.IsNull(orig, int(f)))
                in[f].shared = in[f].null || d.layout.Text(orig, int(f)) == in[f].s;
        }
        Byte* rec = d.curArena.Allocate(d.SizeOf(in));
        d.Write(rec, in);
        r.cur = rec;
        if (r.status == TUpdateStatus::usUnmodified) {
            r.status = TUpdateStatus::usModified;
            ++d.nModified;
        }
    }
    finish(d.Count() - 1, true);
}

}  // namespace datasnap
