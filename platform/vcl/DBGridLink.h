#pragma once
// TDBGrid's link: the data set's notifications, passed on to the model and view.
// Private to the grid: only DBGrid.cpp includes it.
#include "platform/vcl/DBGridDelegate.h"
#include "platform/vcl/DBGridModel.h"
#include "platform/vcl/DBGrids.h"

namespace vcl {

// The view moves its current index by itself while rows come and go; those
// moves must not travel back to the data set's cursor, so every
// notification runs with syncing_ raised and ends by putting the current
// cell where the cursor is.
class TDBGrid::Link : public datasnap::TDataLink {
public:
    explicit Link(TDBGrid* grid) : grid_(grid) {}
    void ActiveChanged() override {
        Quiet([&] { grid_->Rebuild(); });
    }
    void RecordsReset() override {
        Quiet([&] {
            grid_->delegate_->Discard();
            grid_->model_->Reset();
        });
    }
    void RecordInserted(int row) override {
        Quiet([&] { grid_->model_->Inserted(row); });
    }
    void RecordRemoved(int row) override {
        Quiet([&] { grid_->model_->Removed(row); });
    }
    void RecordChanged(int row) override { grid_->model_->Changed(row); }
    void CursorMoved(int, int) override { grid_->SyncCurrentFromDataSet(); }
    void StateChanged() override { grid_->UpdateIndicator(); }
    void DataSourceDestroyed(datasnap::TDataSource*) override {
        grid_->source_ = nullptr;
        Quiet([&] { grid_->Rebuild(); });
    }

private:
    template <class F>
    void Quiet(F&& f) {
        ++grid_->syncing_;
        f();
        --grid_->syncing_;
        grid_->SyncCurrentFromDataSet();
    }
    TDBGrid* grid_;
};

}  // namespace vcl
