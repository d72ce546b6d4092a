#pragma once
// TDBGrid's Qt model: the window of rows the view shows.
// Private to the grid: only DBGrid.cpp includes it.
#include <algorithm>

#include <QAbstractTableModel>

#include "platform/vcl/DBGrids.h"
#include "platform/vcl/QtText.h"
#include "platform/vcl/SafeCall.h"

namespace vcl {

using datasnap::TClientDataSet;
using datasnap::TDataSetState;

// The model is a window over the data set: rows_ view rows showing data rows
// grid_->top_ onwards. count_ is the data set's row count as the grid was told
// of it, so a notification that does not fit it (one missed) resets instead.
// While the list fills the window, a row coming or going changes no Qt row
// count: the window's rows from that point on just show other data, which
// keeps Qt's per-row bookkeeping the size of the window, not of the list.
// Only a list shorter than the window inserts and removes Qt rows.
class TDBGridModel : public QAbstractTableModel {
public:
    explicit TDBGridModel(TDBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : grid_->ColumnCount();
    }

    int DataRow(const QModelIndex& index) const { return grid_->top_ + index.row(); }

    QVariant data(const QModelIndex& index, int role) const override {
        TClientDataSet* ds = grid_->DataSet();
        const int row = DataRow(index);
        if (!index.isValid() || !ds || !ds->Active() || row >= ds->RecordCount()) return {};
        datasnap::TField* f = grid_->Columns(index.column()).Field();
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return ToQ(f->DisplayTextAt(row));
            case Qt::TextAlignmentRole:
                return static_cast<int>(Qt::AlignTop | (f->Alignment == datasnap::TAlignment::taRightJustify
                                                            ? Qt::AlignRight
                                                            : f->Alignment == datasnap::TAlignment::taCenter
                                                                  ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft));
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section < grid_->ColumnCount()) {
            if (role == Qt::DisplayRole) return ToQ(grid_->Columns(section).Title());
            if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The partly shown line below the last row holds no row: it can be
        // neither clicked nor edited.
        if (!index.isValid() || DataRow(index) >= count_) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !index.isValid()) return false;
        bool ok = false;
        SafeCall([&] { ok = grid_->WriteCell(DataRow(index), index.column(), FromQ(value.toString())); });
        return ok;
    }

    int Count() const { return count_; }
    int DataSetRows() const {
        TClientDataSet* ds = grid_->DataSet();
        return ds && ds->Active() ? ds->RecordCount() : 0;
    }
    // The whole lines of the viewport and the partly shown one below them.
    int Capacity() const { return grid_->VisibleRowCount() + 1; }
    int WindowRows() const { return std::min(count_, Capacity()); }

    void BeginReset() { beginResetModel(); }
    void EndReset() {
        count_ = DataSetRows();
        rows_ = WindowRows();
        endResetModel();
    }
    void Reset() {
        BeginReset();
        EndReset();
    }
    void Inserted(int row) {
        if (row < 0 || row > count_ || DataSetRows() != count_ + 1) return Reset();
        ++count_;
        const int v = row - grid_->top_;
        if (rows_ < WindowRows()) {
            const int at = std::clamp(v, 0, rows_);
            beginInsertRows({}, at, at);
            ++rows_;
            endInsertRows();
        }
        ShiftedFrom(v);
    }
    void Removed(int row) {
        if (row < 0 || row >= count_ || DataSetRows() != count_ - 1) return Reset();
        --count_;
        const int v = row - grid_->top_;
        if (rows_ > WindowRows()) {
            const int at = std::clamp(v, 0, rows_ - 1);
            beginRemoveRows({}, at, at);
            --rows_;
            endRemoveRows();
        }
        ShiftedFrom(v);
    }
    void Changed(int row) {
        const int v = row - grid_->top_;
        if (v < 0 || v >= rows_ || columnCount() == 0) return;
        emit dataChanged(index(v, 0), index(v, columnCount() - 1));
    }
    // The window's rows from view row v on (all of them for v < 0) show
    // other data rows now.
    void ShiftedFrom(int v) {
        v = std::max(v, 0);
        if (v >= rows_ || columnCount() == 0) return;
        emit dataChanged(index(v, 0), index(rows_ - 1, columnCount() - 1));
    }
    // Brings the window's size to the viewport's after a resize.
    void Fit() {
        const int want = WindowRows();
        if (want > rows_) {
            beginInsertRows({}, rows_, want - 1);
            rows_ = want;
            endInsertRows();
        } else if (want < rows_) {
            beginRemoveRows({}, want, rows_ - 1);
            rows_ = want;
            endRemoveRows();
        }
    }

private:
    TDBGrid* grid_;
    int rows_ = 0;
    int count_ = 0;
};

}  // namespace vcl
