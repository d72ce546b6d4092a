#pragma once
// The data-aware grid: a QTableView over a TDataSource. One column per
// visible field, a title row, a row indicator column, editing in place, and
// a per-cell drawing hook that runs after the grid's own drawing.
//
// The Qt model holds only a window of the data set's rows, as a data-aware
// grid's record buffer does: the rows that fit the viewport plus the partly
// shown one. View row v shows data row TopRow() + v; the grid scrolls by
// moving that top row, and the vertical scroll bar spans the whole data set.
// Qt's views keep per-row state for every row of their model (the vertical
// header's sections), so a model as long as the list would make each
// insertion or removal cost in proportion to the list. Cells read their
// values by data row (TField::DisplayTextAt) without moving the cursor.
//
// Everything this class takes or gives in rows (DrawingRow, CurrentRow,
// IndicatorFor, TopRow) is a data row, never a Qt model row.
#include <functional>
#include <memory>
#include <vector>

#include <QTableView>

#include "platform/datasnap/DBClient.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

// The row indicator's marker for a row: a plain enum holding the numbers
// the indicator has always reported, so they still compare as numbers.
enum TRowIndicator : int {
    riNone = 0,     // not the current row
    riCurrent = 1,  // the current row (arrow)
    riEdit = 2,     // the current row being edited (I-beam)
    riInsert = 3,   // the row being inserted (asterisk)
};

// A grid column over one field of the data set.
class TColumn {
public:
    datasnap::TField* Field() const { return field_; }
    int Index() const { return index_; }   // among the grid's columns (the data column)
    AnsiString Title() const { return field_ ? field_->GetDisplayLabel() : AnsiString(); }
    datasnap::TAlignment Alignment() const {
        return field_ ? field_->Alignment : datasnap::TAlignment::taLeftJustify;
    }

private:
    friend class TDBGrid;
    datasnap::TField* field_ = nullptr;
    int index_ = 0;
};

class TDBGridModel;
class TDBGridDelegate;
class TIndicatorHeader;

class TDBGrid : public QTableView, public TControl {
public:
    explicit TDBGrid(QWidget* parent);
    ~TDBGrid() override;

    // Binds the grid to a data source (null unbinds). The columns follow the
    // data set's visible fields whenever it opens.
    void SetDataSource(datasnap::TDataSource* source);
    datasnap::TDataSource* DataSource() const { return source_; }
    datasnap::TClientDataSet* DataSet() const;

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TColumn& Columns(int i) { return *columns_.at(static_cast<size_t>(i)); }
    // Width in pixels of a column: its field's display width times the width
    // of "0" in the grid font, plus 4, never narrower than its title + 4.
    int DefaultColumnWidth(const TColumn& c) const;

    // Cell and title font.
    void SetGridFont(const QFont& f);

    // Drawing. The grid fills each data cell and writes its text first
    // (when DefaultDrawing is on), then calls the hook with the canvas set
    // up for that cell.
    bool DefaultDrawing = true;
    std::function<void(const QRect& rect, int dataCol, TColumn& column, TGridDrawState state)> OnDrawColumnCell;
    // The surface of the cell being drawn: its brush and font are set afresh
    // for every cell (window colours, or the selection's on the highlighted
    // cell).
    TCanvas& Canvas() { return canvas_; }
    // Fills rect with the canvas brush and writes the field's display text
    // for the row being drawn, 2 px below the top: right-aligned 3 px from
    // the right edge, or 2 px from the left edge, or centred.
    void DefaultDrawColumnCell(const QRect& rect, int dataCol, TColumn& column, TGridDrawState state);
    // The 0-based row of the cell being drawn (-1 outside drawing): what a
    // drawing hook reads the row's values by.
    int DrawingRow() const { return drawingRow_; }

    // The current cell as the grid shows it (row 0-based, data column).
    int CurrentRow() const;
    int CurrentColumn() const;
    void SetCurrentColumn(int col);
    // Whether an in-place editor is open.
    bool Editing() const;

    // Rows of the data set as the grid knows them (what the scroll bar spans).
    int RowCount() const;
    // The data row shown on the first line, and how many lines show whole.
    int TopRow() const { return top_; }
    int VisibleRowCount() const;

    // The marker the row indicator shows for a row.
    TRowIndicator IndicatorFor(int row) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Rows scroll through TopRow(), never through Qt's vertical offset: these
    // keep Qt's row scrolling out and its scroll bar on the data set's range.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

public:
    // Qt's item layout, then Qt's vertical offset put back to 0.
    void doItemsLayout() override;

private:
    friend class TDBGridModel;
    friend class TDBGridDelegate;
    friend class TIndicatorHeader;
    class Link;

    void Rebuild();
    void SyncCurrentFromDataSet();
    void UpdateIndicator();
    // Sets the top data row (clamped) and repaints the window if it moved.
    void SetTop(int top);
    // Scrolls the window to where the thumb was let go, then moves the
    // cursor onto the nearest row still shown.
    void ScrollWindowTo(int top);
    // The vertical bar's arrows, track and thumb.
    void ScrollBarAction(int action);
    // Moves the cursor to a row (clamped to the list) and the window to show it.
    void MoveCursorTo(int row);
    // Holds Qt's own vertical offset at 0: the window scrolls by TopRow().
    void PinLines();
    int MaxTop() const;
    void UpdateScrollBar();
    bool MoveRowTo(int row);
    bool PrepareEdit(int row);
    bool WriteCell(int row, int col, const AnsiString& text);
    void NextRow();
    void PriorRow();
    void TabKey(bool forward);
    // The grid's own keys (row moves, Insert, Esc, Ctrl+Delete, Tab, Enter);
    // false for keys it leaves to the view.
    bool HandleGridKey(QKeyEvent* e);
    void FocusLeft();
    void PaintCell(QPainter* p, const QRect& cellRect, int row, int col, bool current);
    bool HasGridFocus() const;

    datasnap::TDataSource* source_ = nullptr;
    std::unique_ptr<Link> link_;
    std::vector<std::unique_ptr<TColumn>> columns_;
    TDBGridModel* model_;
    TDBGridDelegate* delegate_;
    TIndicatorHeader* indicator_;
    TCanvas canvas_;
    int drawingRow_ = -1;
    int syncing_ = 0;
    int top_ = 0;          // data row on view row 0
    int wheelDelta_ = 0;   // wheel turns below one notch, kept for the next event
    QMetaObject::Connection focusConn_;
};

}  // namespace vcl
