// TClientDataSet: opening and closing, the cursor and its moves, editing,
// inserting and deleting rows, and what the data sources hear of it.
#include <algorithm>

#include "platform/datasnap/DBClientImpl.h"

namespace datasnap {

void TClientDataSet::Impl::Activate(std::optional<PassEnd> pass) {
    state = TDataSetState::dsBrowse;
    if (pass) {
        PassEnded(*pass);
    } else {
        cur = rows.empty() ? -1 : 0;
        bof = true;
        eof = rows.empty();
    }
    modified = false;
    NotifyActive();
    Fire(ds.AfterOpen);
    if (pass && pass->error) std::rethrow_exception(pass->error);
    Fire(ds.AfterScroll);
}

void TClientDataSet::Impl::Reset() {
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

void TClientDataSet::Impl::RemoveRow(int pos) {
    rows.erase(rows.begin() + pos);
    cur = rows.empty() ? -1 : std::min(pos, Count() - 1);
    bof = eof = rows.empty();
    Notify([&](TDataLink& l) { l.RecordRemoved(pos); });
    Notify([&](TDataLink& l) { l.CursorMoved(-1, cur); });
}

void TClientDataSet::Impl::StartInsert(int pos) {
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
    d.BeginEdit();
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
