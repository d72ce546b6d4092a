// TDBGrid: columns, the window of rows and its scrolling, the cursor and the
// current cell, editing, keys and cell drawing.
#include "platform/vcl/DBGrids.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "platform/vcl/DBGridDelegate.h"
#include "platform/vcl/DBGridLink.h"
#include "platform/vcl/DBGridModel.h"
#include "platform/vcl/GridScrollBar.h"
#include "platform/vcl/IndicatorHeader.h"
#include "platform/vcl/QtText.h"
#include "platform/vcl/SafeCall.h"

namespace vcl {

using datasnap::TClientDataSet;
using datasnap::TDataSetState;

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
    // A press on a title (a click, or the start of a move or a resize) only
    // works the title: Qt's view would select the column and put its current
    // cell on the top line, and the list's current row would follow it.
    QObject::disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    QObject::disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    indicator_->setSectionResizeMode(QHeaderView::Fixed);
    indicator_->setMinimumSectionSize(1);
    indicator_->setHighlightSections(false);
    indicator_->setFixedWidth(12);
    // The vertical bar spans the data set: its position is the top row. Only
    // the user's own moves of it (arrows, track, thumb, its wheel) act, and
    // those move the cursor, which the window follows; the values the grid
    // sets on it come back here as nothing.
    auto* bar = new TGridScrollBar(this);
    setVerticalScrollBar(bar);
    bar->setSingleStep(1);
    // The thumb sets the window when it is let go; nothing moves while it is
    // dragged.
    bar->setTracking(false);
    bar->OnWheel = [this](QWheelEvent* e) { wheelEvent(e); };
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) { ScrollBarAction(action); });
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
    PinLines();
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

void TDBGrid::ScrollBarAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    TClientDataSet* ds = DataSet();
    if (action == QAbstractSlider::SliderMove) {
        if (!bar->isSliderDown()) ScrollWindowTo(bar->sliderPosition());
    } else if (ds && ds->Active() && model_->Count() > 0) {
        // The arrows take the cursor to the row just past the window's edge,
        // a click in the track a screenful on; the window follows the cursor.
        const int page = VisibleRowCount();
        const int r = ds->CurrentRow();
        int target = r;
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: target = top_ + page; break;
            case QAbstractSlider::SliderSingleStepSub: target = top_ - 1; break;
            case QAbstractSlider::SliderPageStepAdd: target = r + page; break;
            case QAbstractSlider::SliderPageStepSub: target = r - page; break;
            case QAbstractSlider::SliderToMinimum: target = 0; break;
            case QAbstractSlider::SliderToMaximum: target = model_->Count() - 1; break;
            default: break;
        }
        MoveCursorTo(target);
    }
    // What Qt puts on the bar after this is the position left here.
    bar->setSliderPosition(top_);
}

void TDBGrid::MoveCursorTo(int row) {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || model_->Count() == 0) return;
    row = std::clamp(row, 0, model_->Count() - 1);
    if (row != ds->CurrentRow()) {
        // An open editor's text goes to its own row first, as a row move by
        // key would write it.
        SafeCall([&] { delegate_->Commit(); });
        SafeCall([&] { MoveRowTo(row); });
    }
    SyncCurrentFromDataSet();
}

void TDBGrid::PinLines() {
    // Qt reads the vertical bar as a position among its own rows (a layout
    // of the items puts the indicator's offset at the bar's value), but the
    // bar holds the window's top data row: the window's lines always start
    // at Qt's row 0.
    if (indicator_->offset() != 0) {
        indicator_->setOffset(0);
        viewport()->update();
    }
}

void TDBGrid::doItemsLayout() {
    QTableView::doItemsLayout();
    PinLines();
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

TRowIndicator TDBGrid::IndicatorFor(int row) const {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row != ds->CurrentRow()) return riNone;
    switch (ds->State()) {
        case TDataSetState::dsInsert: return riInsert;
        case TDataSetState::dsEdit: return riEdit;
        default: return riCurrent;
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
    // A notch moves the cursor one row; the window follows it.
    TClientDataSet* ds = DataSet();
    if (notches && ds && ds->Active()) MoveCursorTo(ds->CurrentRow() - notches);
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
    PinLines();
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
