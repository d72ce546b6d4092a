#include "platform/vcl/DBGrids.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtText.h"

namespace vcl {

using datasnap::TClientDataSet;
using datasnap::TDataSetState;

// ------------------------------------------------------------------ model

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

// --------------------------------------------------------------- delegate

// Paints every data cell through the grid (its default drawing, the hook,
// the vertical line) and edits in place with a frameless line editor. Keys
// that belong to the grid while a cell is edited (row moves, Tab, Enter,
// Esc, Insert, Ctrl+Delete) are taken from the editor and handed to it.
class TDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TDBGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        grid_->PaintCell(p, option.rect, grid_->top_ + index.row(), index.column(), index == grid_->currentIndex());
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        bool ok = false;
        SafeCall([&] { ok = grid_->PrepareEdit(grid_->top_ + index.row()); });
        if (!ok) return nullptr;
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        e->setFont(grid_->font());
        datasnap::TField* f = grid_->Columns(index.column()).Field();
        if (f->DataType() == dbx::TFieldType::ftString && f->Size() > 0) e->setMaxLength(f->Size());
        if (f->Alignment == datasnap::TAlignment::taRightJustify) e->setAlignment(Qt::AlignRight);
        editor_ = e;
        return e;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* e = qobject_cast<QLineEdit*>(editor)) model->setData(index, e->text(), Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect.adjusted(0, 0, -1, 0));
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == editor_.data()) editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    QLineEdit* Editor() const { return editor_.data(); }

    // Writes the open editor's text to its row and closes it.
    void Commit() {
        if (QLineEdit* e = editor_.data()) {
            emit commitData(e);
            editor_ = nullptr;
            emit closeEditor(e, QAbstractItemDelegate::NoHint);
        }
    }

    // Closes the open editor without writing its text.
    void Discard() {
        if (QLineEdit* e = editor_.data()) {
            editor_ = nullptr;
            emit closeEditor(e, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor && editor == editor_.data() && event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const bool ctrl = k->modifiers() & Qt::ControlModifier;
            switch (k->key()) {
                case Qt::Key_Escape:
                    editor_ = nullptr;
                    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                    grid_->HandleGridKey(k);
                    return true;
                case Qt::Key_Delete:
                    if (!ctrl) break;
                    editor_ = nullptr;
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    grid_->HandleGridKey(k);
                    return true;
                case Qt::Key_Insert:
                    if (k->modifiers() != Qt::NoModifier) break;
                    [[fallthrough]];
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    emit commitData(editor);
                    editor_ = nullptr;
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    grid_->HandleGridKey(k);
                    return true;
                default:
                    break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TDBGrid* grid_;
    mutable QPointer<QLineEdit> editor_;
};

// ------------------------------------------------------- row indicator

class TIndicatorHeader : public QHeaderView {
public:
    explicit TIndicatorHeader(TDBGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {}

    // The indicator has a fixed width and every row the same height: Qt's
    // own hint measures the sections' contents, row by row, at every change
    // of the row count.
    QSize sizeHint() const override { return QSize(width(), defaultSectionSize()); }

    // Repaints the line the marker was on and the cursor's line now: the
    // rest of the indicator is plain sections, which the cursor's moves and
    // the state's changes leave as they are.
    void UpdateMarker() {
        TClientDataSet* ds = grid_->DataSet();
        const int v = ds && ds->Active() ? ds->CurrentRow() - grid_->TopRow() : -1;
        if (markedLine_ >= 0 && markedLine_ < count()) viewport()->update(LineRect(markedLine_));
        if (v >= 0 && v < count() && v != markedLine_) viewport()->update(LineRect(v));
        markedLine_ = v;
    }

protected:
    // The marker is drawn over the finished sections: the style's section
    // painting leaves nothing drawn after it in paintSection on this Qt.
    void paintEvent(QPaintEvent* e) override {
        QHeaderView::paintEvent(e);
        TClientDataSet* ds = grid_->DataSet();
        if (!ds || !ds->Active()) return;
        const int row = ds->CurrentRow();
        const int v = row - grid_->TopRow();   // the cursor's line in the window
        if (row < 0 || v < 0 || v >= count()) return;
        const int marker = grid_->IndicatorFor(row);
        if (marker == 0) return;
        const QRect rect = LineRect(v);
        QPainter painter(viewport());
        QPainter* p = &painter;
        p->setRenderHint(QPainter::Antialiasing, false);
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPoint c = rect.center();
        if (marker == 1) {
            // The current-row arrow.
            const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)};
            p->setPen(ink);
            p->setBrush(ink);
            p->drawPolygon(tri, 3);
        } else if (marker == 2) {
            // The I-beam of a row being edited.
            p->setPen(ink);
            p->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
            p->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
            p->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        } else {
            p->setPen(ink);
            p->setFont(grid_->font());
            p->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        }
    }

private:
    QRect LineRect(int v) const {
        return QRect(0, sectionViewportPosition(v), viewport()->width(), sectionSize(v));
    }
    TDBGrid* grid_;
    int markedLine_ = -1;   // the view line the marker was last asked on
};

// ------------------------------------------------------------ scroll bar

// The grid's vertical bar, over the whole data set. It repaints only when
// what it shows changes: on a long list a row more or less seldom moves the
// slider by a pixel, and the style's bar costs as much to paint as a screen
// line of cells.
class TGridScrollBar : public QScrollBar {
public:
    explicit TGridScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange) {
            if (Current() == shown_) return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override {
        shown_ = Current();
        QScrollBar::paintEvent(e);
    }

private:
    struct Look {
        QRect slider;
        bool atMin = false, atMax = false;
        bool operator==(const Look&) const = default;
    };
    Look Current() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    Look shown_;
};

// ---------------------------------------------------------------- link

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

// ---------------------------------------------------------------- grid

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent),
      TControl(this),
      link_(std::make_unique<Link>(this)),
      model_(new TDBGridModel(this)),
      delegate_(new TDBGridDelegate(this)),
      indicator_(new TIndicatorHeader(this)) {
    setVerticalHeader(indicator_);
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    // Vertical column lines only: the delegate draws them; Qt's grid would
    // draw row lines too.
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    indicator_->setSectionResizeMode(QHeaderView::Fixed);
    indicator_->setMinimumSectionSize(1);
    indicator_->setHighlightSections(false);
    indicator_->setFixedWidth(12);
    // The vertical bar spans the data set: its position is the top row. Only
    // the user's own moves of it (arrows, page, drag, its wheel) scroll the
    // window; the values the grid sets on it come back here as nothing.
    setVerticalScrollBar(new TGridScrollBar(this));
    verticalScrollBar()->setSingleStep(1);
    QObject::connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
                     [this](int) { ScrollWindowTo(verticalScrollBar()->sliderPosition()); });
    SetGridFont(font());
    // An inserted row left untouched goes when the focus leaves the grid for
    // another control of the same window.
    focusConn_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!old || !now) return;
        const bool wasIn = old == this || isAncestorOf(old);
        const bool isIn = now == this || isAncestorOf(now);
        if (wasIn && !isIn && now->window() == window()) FocusLeft();
    });
}

TDBGrid::~TDBGrid() {
    QObject::disconnect(focusConn_);
    if (source_) source_->RemoveLink(link_.get());
}

datasnap::TClientDataSet* TDBGrid::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TDBGrid::SetDataSource(datasnap::TDataSource* source) {
    if (source_ == source) return;
    if (source_) source_->RemoveLink(link_.get());
    source_ = source;
    if (source_) source_->AddLink(link_.get());
    Rebuild();
}

void TDBGrid::SetGridFont(const QFont& f) {
    setFont(f);
    horizontalHeader()->setFont(f);
    const QFontMetrics fm(f);
    indicator_->setDefaultSectionSize(fm.height() + 3);
    horizontalHeader()->setFixedHeight(fm.height() + 4);
    for (int i = 0; i < ColumnCount(); ++i) horizontalHeader()->resizeSection(i, DefaultColumnWidth(Columns(i)) + 1);
}

int TDBGrid::DefaultColumnWidth(const TColumn& c) const {
    if (!c.Field()) return 64;
    const QFontMetrics fm(font());
    const int w = c.Field()->GetDisplayWidth() * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    const int title = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(ToQ(c.Title())) + 4;
    return std::max(w, title);
}

void TDBGrid::Rebuild() {
    delegate_->Discard();
    model_->BeginReset();
    top_ = 0;
    columns_.clear();
    if (TClientDataSet* ds = DataSet(); ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            datasnap::TField& f = ds->Fields(i);
            if (!f.Visible) continue;
            auto c = std::make_unique<TColumn>();
            c->field_ = &f;
            c->index_ = static_cast<int>(columns_.size());
            columns_.push_back(std::move(c));
        }
    }
    model_->EndReset();
    // Each section holds the column and its 1-pixel line.
    for (int i = 0; i < ColumnCount(); ++i) horizontalHeader()->resizeSection(i, DefaultColumnWidth(Columns(i)) + 1);
    SyncCurrentFromDataSet();
}

// Puts the current cell on the cursor's row, scrolling the window just
// enough to show that row whole.
void TDBGrid::SyncCurrentFromDataSet() {
    TClientDataSet* ds = DataSet();
    ++syncing_;
    const int r = ds && ds->Active() ? ds->CurrentRow() : -1;
    if (r >= 0 && r < model_->Count() && ColumnCount() > 0) {
        const int visible = VisibleRowCount();
        if (r < top_) SetTop(r);
        else if (r >= top_ + visible) SetTop(r - visible + 1);
        else SetTop(top_);   // a removal near the end may leave the window past it
        const int v = r - top_;
        if (v >= 0 && v < model_->rowCount()) {
            const QModelIndex cur = currentIndex();
            const int c = std::clamp(cur.isValid() ? cur.column() : 0, 0, ColumnCount() - 1);
            const QModelIndex idx = model_->index(v, c);
            if (cur != idx) {
                // The cursor moved under an open editor: its text belongs to
                // the row it was opened on.
                if (cur.isValid() && cur.row() != v) delegate_->Discard();
                selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
            }
            scrollTo(idx);
        }
    } else {
        SetTop(top_);
    }
    --syncing_;
    UpdateIndicator();
}

int TDBGrid::RowCount() const { return model_->Count(); }

int TDBGrid::VisibleRowCount() const {
    return std::max(1, viewport()->height() / std::max(1, indicator_->defaultSectionSize()));
}

int TDBGrid::MaxTop() const { return std::max(0, model_->Count() - VisibleRowCount()); }

void TDBGrid::SetTop(int top) {
    top = std::clamp(top, 0, MaxTop());
    if (top != top_) {
        // An open editor sits on a view line, which now shows another row.
        delegate_->Discard();
        top_ = top;
        model_->ShiftedFrom(0);
        indicator_->viewport()->update();   // every line's marker may change
    }
    UpdateScrollBar();
}

void TDBGrid::UpdateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRowCount();
    const int max = MaxTop();
    if (bar->maximum() != max || bar->minimum() != 0) {
        // The scroll area lays itself out anew on every range change, which
        // costs more than the removal's own repainting; only a change between
        // no range and some shows or hides the bar, so a row coming or going
        // in a long list changes the range quietly.
        const bool quiet = bar->minimum() == 0 && (bar->maximum() > 0) == (max > 0);
        const QSignalBlocker block(quiet ? bar : nullptr);
        bar->setRange(0, max);
    }
    if (bar->pageStep() != visible) bar->setPageStep(visible);
    if (bar->value() != top_) bar->setValue(top_);
}

void TDBGrid::ScrollWindowTo(int top) {
    // The editor's line is about to show another row: its text goes to its
    // own row first, as a row move by key would write it.
    if (std::clamp(top, 0, MaxTop()) != top_) SafeCall([&] { delegate_->Commit(); });
    SetTop(top);
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || model_->Count() == 0) return;
    const int r = ds->CurrentRow();
    const int shown = std::clamp(r, top_, std::min(top_ + VisibleRowCount(), model_->Count()) - 1);
    if (shown != r) SafeCall([&] { MoveRowTo(shown); });
    SyncCurrentFromDataSet();
}

void TDBGrid::UpdateIndicator() {
    // The highlighted cell repaints through the view's own current-cell
    // updates; only the indicator's marker is drawn outside them.
    indicator_->UpdateMarker();
}

int TDBGrid::IndicatorFor(int row) const {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row != ds->CurrentRow()) return 0;
    switch (ds->State()) {
        case TDataSetState::dsInsert: return 3;
        case TDataSetState::dsEdit: return 2;
        default: return 1;
    }
}

int TDBGrid::CurrentRow() const { return currentIndex().isValid() ? top_ + currentIndex().row() : -1; }
int TDBGrid::CurrentColumn() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void TDBGrid::SetCurrentColumn(int col) {
    if (col < 0 || col >= ColumnCount()) return;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (row >= model_->rowCount()) return;
    selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::NoUpdate);
}

bool TDBGrid::Editing() const { return delegate_->Editor() != nullptr; }

bool TDBGrid::HasGridFocus() const {
    QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base class first: it writes an open editor's text to the row that
    // is still the data set's current one.
    QTableView::currentChanged(current, previous);
    UpdateIndicator();
    if (syncing_ || !current.isValid()) return;
    TClientDataSet* ds = DataSet();
    const int row = top_ + current.row();
    if (!ds || !ds->Active() || row == ds->CurrentRow()) return;
    SafeCall([&] { MoveRowTo(row); });
    SyncCurrentFromDataSet();
}

bool TDBGrid::MoveRowTo(int row) {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    const bool inserting = ds->State() == TDataSetState::dsInsert;
    const int insRow = ds->CurrentRow();
    const int before = ds->RecordCount();
    ds->CheckBrowseMode();
    // An untouched inserted row above the target went away.
    if (inserting && ds->RecordCount() < before && row > insRow) --row;
    if (ds->RecordCount() == 0) return false;
    ds->SetRecNo(std::clamp(row, 0, ds->RecordCount() - 1) + 1);
    return true;
}

bool TDBGrid::PrepareEdit(int row) {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount()) return false;
    if (ds->CurrentRow() != row && !MoveRowTo(row)) return false;
    if (ds->State() == TDataSetState::dsBrowse) ds->Edit();
    return true;
}

bool TDBGrid::WriteCell(int row, int col, const AnsiString& text) {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || col < 0 || col >= ColumnCount()) return false;
    // Only the row being edited takes the editor's text.
    if (ds->CurrentRow() != row || ds->State() == TDataSetState::dsBrowse) return false;
    datasnap::TField* f = Columns(col).Field();
    if (f->DisplayTextAt(row) == text) return true;
    f->SetAsString(text);
    return true;
}

void TDBGrid::FocusLeft() {
    SafeCall([this] {
        TClientDataSet* ds = DataSet();
        if (ds && ds->Active() && ds->State() == TDataSetState::dsInsert && !ds->Modified()) ds->Cancel();
    });
    viewport()->update();
}

void TDBGrid::NextRow() {
    TClientDataSet* ds = DataSet();
    const auto atEnd = [ds] { return ds->CurrentRow() >= ds->RecordCount() - 1; };
    if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) {
        // An untouched new row: at the end it stays, elsewhere it goes.
        if (!atEnd()) ds->Cancel();
        return;
    }
    ds->CheckBrowseMode();
    if (atEnd()) ds->Append();
    else ds->Next();
}

void TDBGrid::PriorRow() {
    TClientDataSet* ds = DataSet();
    if (ds->State() == TDataSetState::dsInsert && !ds->Modified() &&
        ds->CurrentRow() >= ds->RecordCount() - 1) {
        ds->Cancel();
        return;
    }
    ds->CheckBrowseMode();
    ds->Prior();
}

void TDBGrid::TabKey(bool forward) {
    QHeaderView* h = horizontalHeader();
    const int n = ColumnCount();
    if (n == 0) return;
    const int col = std::max(CurrentColumn(), 0);
    const int v = h->visualIndex(col);
    if (forward) {
        if (v < n - 1) return SetCurrentColumn(h->logicalIndex(v + 1));
        NextRow();
        SetCurrentColumn(h->logicalIndex(0));
    } else {
        if (v > 0) return SetCurrentColumn(h->logicalIndex(v - 1));
        PriorRow();
        SetCurrentColumn(h->logicalIndex(n - 1));
    }
}

bool TDBGrid::HandleGridKey(QKeyEvent* e) {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    bool handled = true;
    SafeCall([&] {
        switch (e->key()) {
            case Qt::Key_Up:
                PriorRow();
                break;
            case Qt::Key_Down:
                NextRow();
                break;
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                const int page = VisibleRowCount();
                ds->CheckBrowseMode();
                ds->MoveBy(e->key() == Qt::Key_PageUp ? -page : page);
                break;
            }
            case Qt::Key_Home:
            case Qt::Key_End:
                if (!ctrl) {
                    handled = false;
                    break;
                }
                ds->CheckBrowseMode();
                if (e->key() == Qt::Key_Home) ds->First();
                else ds->Last();
                break;
            case Qt::Key_Insert:
                if (mods != Qt::NoModifier) {
                    handled = false;
                    break;
                }
                ds->Insert();
                break;
            case Qt::Key_Escape:
                if (ds->State() != TDataSetState::dsBrowse) ds->Cancel();
                break;
            case Qt::Key_Delete:
                // No question of the grid's own: the list's before-delete
                // event decides.
                if (!ctrl) {
                    handled = false;
                    break;
                }
                if (!ds->IsEmpty()) ds->Delete();
                break;
            case Qt::Key_Tab:
                TabKey(!(mods & Qt::ShiftModifier));
                break;
            case Qt::Key_Backtab:
                TabKey(false);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (ds->State() != TDataSetState::dsBrowse && ds->Modified()) ds->Post();
                break;
            default:
                handled = false;
                break;
        }
    });
    if (handled) SyncCurrentFromDataSet();
    return handled;
}

void TDBGrid::keyPressEvent(QKeyEvent* e) {
    if (HandleGridKey(e)) {
        e->accept();
        return;
    }
    SafeCall([&] { QTableView::keyPressEvent(e); });
}

void TDBGrid::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    if (std::abs(d.x()) > std::abs(d.y())) return QTableView::wheelEvent(e);
    // Whole notches scroll the window by the desktop's lines per notch; the
    // cursor is carried along when it would leave the window.
    wheelDelta_ += d.y();
    const int notches = wheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
    wheelDelta_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches) ScrollWindowTo(top_ - notches * QApplication::wheelScrollLines());
    e->accept();
}

void TDBGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    ++syncing_;
    model_->Fit();
    --syncing_;
    SyncCurrentFromDataSet();
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The columns scroll as Qt's do; the row part never moves, as the
    // current cell always lies on a whole line of the window.
    QTableView::scrollTo(index, hint);
    UpdateScrollBar();
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
    (void)dy;   // the window scrolls by top_; Qt's vertical offset stays 0
    if (dx) QTableView::scrollContentsBy(dx, 0);
}

void TDBGrid::updateGeometries() {
    QTableView::updateGeometries();
    // Qt has just set the bar's range from the window's rows.
    UpdateScrollBar();
}

void TDBGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void TDBGrid::PaintCell(QPainter* p, const QRect& cellRect, int row, int col, bool current) {

    const QPalette& pal = palette();
    // The section holds the cell and its vertical line at the right.
    const QRect r(cellRect.left(), cellRect.top(), std::max(0, cellRect.width() - 1), cellRect.height());
    TClientDataSet* ds = DataSet();
    if (ds && ds->Active() && col >= 0 && col < ColumnCount() && row < ds->RecordCount()) {
        const TGridDrawState state = current ? (gdSelected | gdFocused) : 0u;
        const bool highlight = current && HasGridFocus();
        canvas_.SetPainter(p);
        canvas_.Brush.Color = pal.color(highlight ? QPalette::Highlight : QPalette::Base);
        canvas_.Font.Font = font();
        canvas_.Font.Color = pal.color(highlight ? QPalette::HighlightedText : QPalette::Text);
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
        drawingRow_ = row;
        if (DefaultDrawing) DefaultDrawColumnCell(r, col, Columns(col), state);
        if (OnDrawColumnCell) SafeCall([&] { OnDrawColumnCell(r, col, Columns(col), state); });
        drawingRow_ = -1;
        p->restore();
        canvas_.SetPainter(nullptr);
    } else {
        FillDevicePixels(*p, r, pal.color(QPalette::Base));
    }
    // The column line on device pixels by the same rule as the fill beside
    // it, so that it neither covers the fill's last device column nor leaves
    // a gap at a fractional scale.
    FillDevicePixels(*p, QRect(cellRect.right(), cellRect.top(), 1, cellRect.height()), pal.color(QPalette::Mid));
}

void TDBGrid::DefaultDrawColumnCell(const QRect& rect, int, TColumn& column, TGridDrawState) {
    QPainter* p = canvas_.Painter();
    if (!p) return;
    canvas_.FillRect(rect);
    if (drawingRow_ < 0 || !column.Field()) return;
    const TTextCache::Entry& text =
        TTextCache::Get(canvas_.Font.Font, ToQ(column.Field()->DisplayTextAt(drawingRow_)));
    const int tw = text.width;
    int x = rect.left() + 2;
    switch (column.Alignment()) {
        case datasnap::TAlignment::taRightJustify: x = rect.left() + rect.width() - tw - 3; break;
        case datasnap::TAlignment::taCenter: x = rect.left() + (rect.width() - tw) / 2; break;
        case datasnap::TAlignment::taLeftJustify: break;
    }
    p->save();
    p->setClipRect(rect, Qt::IntersectClip);
    p->setFont(canvas_.Font.Font);
    p->setPen(canvas_.Font.Color);
    p->drawStaticText(QPoint(x, rect.top() + 2), text.text);
    p->restore();
}

}  // namespace vcl
