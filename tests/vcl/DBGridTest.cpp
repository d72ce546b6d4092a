// The data-aware grid over an in-memory client data set, driven by keys and
// the mouse as an operator would, and judged by the data set and by pixels.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include "platform/datasnap/DBClient.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtText.h"

namespace {

using datasnap::TDataSetState;
using vcl::TDBGrid;

// Member order matters. The fields take a reference to cds and so follow it. Destruction runs
// backwards: the form goes first with the grid in it, then the source, the fields and the data set
// they refer to. The order of the fields is also the order of the grid's columns.
struct Grade : ::testing::Test {
    datasnap::TClientDataSet cds;
    datasnap::TIntegerField ativo{cds, "TERM_ATIVO"};
    datasnap::TIntegerField id{cds, "TERM_ID"};
    datasnap::TIntegerField empresa{cds, "TERM_EMPR_ID"};
    datasnap::TStringField codigo{cds, "TERM_CODIGO", 126};
    datasnap::TDataSource source;
    vcl::TForm form;
    TDBGrid* grid = nullptr;
    QLineEdit* other = nullptr;

    void SetUp() override {
        ativo.DisplayLabel = "Status";
        id.DisplayLabel = "Cod. Term.";
        empresa.DisplayLabel = "Cod. Empr.";
        // A hidden field gets no column, so TERM_CODIGO is grid column 2 although it is the fourth
        // field.
        empresa.Visible = false;
        codigo.DisplayLabel = "Codigo";
        codigo.DisplayWidth = 40;
        cds.CreateDataSet();
        AddRows(3);
        // Appending leaves the cursor on the last row; the tests expect to start on the first.
        cds.First();
        source.SetDataSet(&cds);

        form.SetClientSize(700, 400);
        grid = new TDBGrid(&form);
        grid->SetGridFont(vcl::FontPt(QStringLiteral("Segoe UI"), 8));
        grid->SetBounds(0, 0, 700, 360);
        other = new QLineEdit(&form);
        other->setGeometry(0, 370, 100, 20);
        grid->SetDataSource(&source);
        form.show();
        form.activateWindow();
        // Keys are sent to the focused widget, and there is none until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        grid->setFocus();
    }

    // Rows with TERM_ID 1..n, status alternating 1, 0.
    void AddRows(int n) {
        for (int i = 1; i <= n; ++i) {
            cds.Append();
            ativo.SetAsInteger(i % 2);
            id.SetAsInteger(i);
            empresa.SetAsInteger(0);
            codigo.SetAsString("COD" + std::to_string(i));
            cds.Post();
        }
    }

    // Back to three fresh rows.
    void Reload() {
        // Closing and creating again discards the rows together with any pending insert or edit.
        cds.Close();
        cds.CreateDataSet();
        AddRows(3);
        cds.First();
    }

    std::vector<std::string> Ids() const {
        std::vector<std::string> v;
        // Reads each row by its index, so the cursor and the data set's state are not disturbed. A
        // row without a TERM_ID reads as an empty text.
        for (int r = 0; r < cds.RecordCount(); ++r) v.push_back(id.DisplayTextAt(r));
        return v;
    }

    // A key to whatever has the focus, as the keyboard delivers it.
    static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The target is looked up for each key because an open cell editor takes the focus from
        // the grid. Keys that follow F2 must go to that editor.
        QWidget* target = QApplication::focusWidget();
        // On failure this leaves only Press, not the test that called it.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
    }

    // The row is a line of the Qt model. In a long list that is a line of the visible window and
    // not a row of the data set. The result is in viewport coordinates.
    QRect CellRect(int row, int col) const { return grid->visualRect(grid->model()->index(row, col)); }
};

TEST_F(Grade, ColunasSaoOsCamposVisiveisComRotulosELarguras) {
    ASSERT_EQ(grid->ColumnCount(), 3);
    // Compared by address: a column refers to the field object itself, not to a copy.
    EXPECT_EQ(grid->Columns(0).Field(), &ativo);
    EXPECT_EQ(grid->Columns(1).Field(), &id);
    EXPECT_EQ(grid->Columns(2).Field(), &codigo);
    const QAbstractItemModel* m = grid->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Status"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Cod. Term."));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Codigo"));
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), QStringLiteral("COD2"));

    const QFontMetrics fm(grid->font());
    // Widths are counted in digits of the grid's font, so the expected values follow whatever font
    // the system supplies.
    const int zero = fm.horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        const datasnap::TField& f = *grid->Columns(c).Field();
        const int byDigits = f.GetDisplayWidth() * zero + 4;
        const int byTitle = fm.horizontalAdvance(vcl::ToQ(f.GetDisplayLabel())) + 4;
        // The wider of the digits and the title wins, each with 4 pixels of padding.
        EXPECT_EQ(grid->DefaultColumnWidth(grid->Columns(c)), std::max(byDigits, byTitle)) << c;
        // Each section holds the column and its line.
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(c), std::max(byDigits, byTitle) + 1) << c;
    }
    // The display width of 40 sets this column, not the field size of 126.
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(2), 40 * zero + 4 + 1);

    // A title wider than its digits sets the width.
    ativo.DisplayWidth = 1;
    ativo.DisplayLabel = "Situacao do terminal";
    cds.Close();
    cds.CreateDataSet();
    EXPECT_EQ(grid->DefaultColumnWidth(grid->Columns(0)),
              fm.horizontalAdvance(QStringLiteral("Situacao do terminal")) + 4);
    // The operator can drag columns to another place and change their widths.
    EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// One row of the key table: where the cursor starts, the keys pressed, and what must hold
// afterwards. An empty text in ids stands for the row being inserted, whose TERM_ID has no value
// yet.
struct KeyCase {
    const char* name;
    int startRow, startCol;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    std::vector<std::string> ids;   // TERM_ID by row afterwards
    int row, col;                   // current cell afterwards (col -1: not checked)
    TDataSetState state;
};

TEST_F(Grade, TabelaDeTeclas) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // In "F2 edits in place; Down posts" the cell holds 2. End puts the caret after it, 5 makes
    // 25, and Down writes the text, posts the row and moves to row 2. In "Down leaves an untouched
    // inserted row" the blank row 1 is dropped as the cursor leaves, so the row with TERM_ID 2
    // slides back into row 1 and the cursor ends there. F2 followed by Tab stays in dsEdit,
    // because moving between columns does not post.
    const std::vector<KeyCase> cases = {
        {"Down moves", 0, 1, {{Qt::Key_Down, none}}, {"1", "2", "3"}, 1, 1, TDataSetState::dsBrowse},
        {"Up moves", 2, 1, {{Qt::Key_Up, none}}, {"1", "2", "3"}, 1, 1, TDataSetState::dsBrowse},
        {"Up on the first row stays", 0, 1, {{Qt::Key_Up, none}}, {"1", "2", "3"}, 0, 1, TDataSetState::dsBrowse},
        {"Down on the last row appends", 2, 1, {{Qt::Key_Down, none}}, {"1", "2", "3", ""}, 3, 1,
         TDataSetState::dsInsert},
        {"an untouched appended row stays on Down", 2, 1, {{Qt::Key_Down, none}, {Qt::Key_Down, none}},
         {"1", "2", "3", ""}, 3, 1, TDataSetState::dsInsert},
        {"Up leaves an untouched appended row", 2, 1, {{Qt::Key_Down, none}, {Qt::Key_Up, none}},
         {"1", "2", "3"}, 2, 1, TDataSetState::dsBrowse},
        {"Insert adds an empty row here", 1, 1, {{Qt::Key_Insert, none}}, {"1", "", "2", "3"}, 1, 1,
         TDataSetState::dsInsert},
        {"Esc cancels the insert", 1, 1, {{Qt::Key_Insert, none}, {Qt::Key_Escape, none}}, {"1", "2", "3"}, 1,
         1, TDataSetState::dsBrowse},
        {"Down leaves an untouched inserted row", 1, 1, {{Qt::Key_Insert, none}, {Qt::Key_Down, none}},
         {"1", "2", "3"}, 1, 1, TDataSetState::dsBrowse},
        {"Ctrl+Delete deletes at once", 1, 1, {{Qt::Key_Delete, Qt::ControlModifier}}, {"1", "3"}, 1, 1,
         TDataSetState::dsBrowse},
        {"Ctrl+Delete on the last row", 2, 0, {{Qt::Key_Delete, Qt::ControlModifier}}, {"1", "2"}, 1, 0,
         TDataSetState::dsBrowse},
        {"Delete alone does nothing", 1, 1, {{Qt::Key_Delete, none}}, {"1", "2", "3"}, 1, 1,
         TDataSetState::dsBrowse},
        {"Tab moves right", 0, 0, {{Qt::Key_Tab, none}}, {"1", "2", "3"}, 0, 1, TDataSetState::dsBrowse},
        {"Tab on the last column goes to the next row", 0, 2, {{Qt::Key_Tab, none}}, {"1", "2", "3"}, 1, 0,
         TDataSetState::dsBrowse},
        {"Shift+Tab on the first column goes back a row", 1, 0, {{Qt::Key_Backtab, Qt::ShiftModifier}},
         {"1", "2", "3"}, 0, 2, TDataSetState::dsBrowse},
        {"Ctrl+End and Ctrl+Home", 1, 1, {{Qt::Key_End, Qt::ControlModifier}}, {"1", "2", "3"}, 2, 1,
         TDataSetState::dsBrowse},
        {"Ctrl+Home", 2, 1, {{Qt::Key_Home, Qt::ControlModifier}}, {"1", "2", "3"}, 0, 1,
         TDataSetState::dsBrowse},
        {"typing and Enter writes and posts", 0, 1, {{Qt::Key_7, none}, {Qt::Key_Return, none}},
         {"7", "2", "3"}, 0, 1, TDataSetState::dsBrowse},
        {"typing then Esc keeps the value", 1, 1, {{Qt::Key_9, none}, {Qt::Key_Escape, none}},
         {"1", "2", "3"}, 1, 1, TDataSetState::dsBrowse},
        {"F2 edits in place; Down posts", 1, 1,
         {{Qt::Key_F2, none}, {Qt::Key_End, none}, {Qt::Key_5, none}, {Qt::Key_Down, none}},
         {"1", "25", "3"}, 2, 1, TDataSetState::dsBrowse},
        {"typing in an appended row keeps it", 2, 1,
         {{Qt::Key_Down, none}, {Qt::Key_4, none}, {Qt::Key_Return, none}}, {"1", "2", "3", "4"}, 3, 1,
         TDataSetState::dsBrowse},
        {"F2 then Tab moves on to the next column", 0, 0, {{Qt::Key_F2, none}, {Qt::Key_Tab, none}},
         {"1", "2", "3"}, 0, 1, TDataSetState::dsEdit},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change rows and state, so each one starts from fresh data.
        Reload();
        // RecNo counts from 1, the table and the grid from 0.
        cds.SetRecNo(c.startRow + 1);
        grid->SetCurrentColumn(c.startCol);
        // The case before may have ended with the focus in a cell editor.
        grid->setFocus();
        // A wrong starting cell would make the checks after the keys meaningless, so it stops the
        // test.
        ASSERT_EQ(grid->CurrentRow(), c.startRow);
        ASSERT_EQ(grid->CurrentColumn(), c.startCol);
        for (const auto& [key, mods] : c.keys) Press(key, mods);
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(cds.CurrentRow(), c.row);
        EXPECT_EQ(grid->CurrentRow(), c.row);
        if (c.col >= 0) {
            EXPECT_EQ(grid->CurrentColumn(), c.col);
        }
        EXPECT_EQ(cds.State(), c.state);
        // The list is shorter than the window, so each record, the one being inserted included,
        // has its own line.
        EXPECT_EQ(grid->model()->rowCount(), cds.RecordCount());
        // Cases that end in insert or edit are cancelled, so that the next Reload closes a data
        // set in browse state.
        if (cds.State() != TDataSetState::dsBrowse) cds.Cancel();
    }
}

TEST_F(Grade, IndicadorDeLinhaMostraAtualEdicaoEInsercao) {
    cds.SetRecNo(2);
    // The indicator is 0 for other rows, 1 for the current row, 2 while it is edited and 3 while
    // it is inserted. The argument is a row counted from 0, so RecNo 2 is row 1.
    EXPECT_EQ(grid->IndicatorFor(1), 1);
    EXPECT_EQ(grid->IndicatorFor(0), 0);
    Press(Qt::Key_F2);
    EXPECT_EQ(grid->IndicatorFor(1), 2);
    Press(Qt::Key_Escape);
    // Escape first ends the edit, so the insert starts from browse. The new row takes the place of
    // the current one, which is why row 1 is asked again.
    Press(Qt::Key_Insert);
    EXPECT_EQ(grid->IndicatorFor(1), 3);
}

TEST_F(Grade, CelulaAtualSegueOCursorNosDoisSentidos) {
    cds.SetRecNo(3);
    EXPECT_EQ(grid->CurrentRow(), 2);
    cds.First();
    EXPECT_EQ(grid->CurrentRow(), 0);
    // The click moves the record as well as the column: the line with index 1 is RecNo 2.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(1, 2).center());
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(grid->CurrentColumn(), 2);
    // A click below an untouched inserted row lands on the row clicked.
    cds.First();
    Press(Qt::Key_Insert);
    ASSERT_EQ(cds.RecordCount(), 4);
    // With the blank row on top, the line with index 2 shows TERM_ID 2. Leaving the blank row
    // cancels it and shifts the list up by one, so following the line number instead of the record
    // would land on TERM_ID 3.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(2, 1).center());
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(id.AsString(), "2");
}

TEST_F(Grade, SaidaDoFocoCancelaSoUmaInsercaoIntocada) {
    cds.SetRecNo(2);
    Press(Qt::Key_Insert);
    ASSERT_EQ(cds.RecordCount(), 4);
    // The blank row has no typed value, so losing the focus discards it: 4 rows become 3.
    other->setFocus();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);

    grid->setFocus();
    Press(Qt::Key_Insert);
    grid->SetCurrentColumn(1);
    Press(Qt::Key_8);               // the editor opens with the 8
    other->setFocus();              // its text is written as the focus goes
    // This row received a value, so it stays in the list.
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(id.AsString(), "8");
}

TEST_F(Grade, ListaVaziaOuFechadaIgnoraATeclaDelete) {
    while (!cds.IsEmpty()) cds.Delete();
    grid->setFocus();
    // The counter is shared by the whole process; the test compares it with this starting value.
    const int before = vcl::Application.ErrorBoxCount();
    // A delete on an empty data set is ignored by the grid before it can become an error shown to
    // the operator.
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(cds.RecordCount(), 0);
    EXPECT_EQ(vcl::Application.ErrorBoxCount(), before);
    cds.Close();
    // A closed data set gives the grid neither columns nor rows, and the keys that delete or
    // insert must then do nothing.
    EXPECT_EQ(grid->ColumnCount(), 0);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    Press(Qt::Key_Insert);
    EXPECT_EQ(vcl::Application.ErrorBoxCount(), before);
}

// The terminal window's status drawing, done through the hook.
TEST_F(Grade, GanchoDeDesenhoRodaDepoisDoDesenhoPadraoEmCadaCelula) {
    const QColor blue(34, 133, 253);
    std::set<int> rowsSeen;
    QColor fontOnCurrent;
    grid->OnDrawColumnCell = [&](const QRect& rect, int dataCol, vcl::TColumn& column, vcl::TGridDrawState state) {
        if (column.Field() != &ativo) return;
        // Recorded before the status is tested, so the set also shows that the hook was called for
        // rows that get no special drawing.
        rowsSeen.insert(grid->DrawingRow());
        // The value is read at the row being painted. The current record is a different row, and
        // moving the cursor to read it would disturb the data set during a paint.
        if (ativo.AsIntegerAt(grid->DrawingRow()) != 1) return;
        vcl::TCanvas& canvas = grid->Canvas();
        // Taken before the hook changes the canvas, so it is the colour that the grid itself
        // prepared for the selected cell.
        if (state & vcl::gdSelected) fontOnCurrent = canvas.Font.Color;
        canvas.Brush.Color = blue;
        canvas.Font.SetStyle(vcl::fsBold);
        // Draws the cell again with the new brush and font, covering the first drawing. The text
        // must come after it or it would be painted over.
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
        canvas.TextOut(rect.left() + 4, rect.top() + 2, "Ativo");
    };
    cds.SetRecNo(2);  // the current cell is on row 1 (status 0): no fill there
    grid->SetCurrentColumn(1);
    const QImage img = grid->viewport()->grab().toImage();
    EXPECT_EQ(cds.RecNo(), 2);  // painting never moves the cursor
    EXPECT_EQ(rowsSeen, (std::set<int>{0, 1, 2}));

    const QPalette& pal = grid->palette();
    const QRect r0 = CellRect(0, 0);   // status 1
    const QRect r1 = CellRect(1, 0);   // status 0: default drawing only
    // The bottom pixel row lies below the digits, so it shows the fill colour alone.
    const int bottom = r0.bottom();
    auto rgb = [](const QImage& i, int x, int y) { return i.pixel(x, y) & 0xFFFFFFu; };
    auto of = [&](QPalette::ColorRole role) { return pal.color(role).rgb() & 0xFFFFFFu; };
    const unsigned blueRgb = blue.rgb() & 0xFFFFFFu;
    EXPECT_EQ(rgb(img, r0.center().x(), bottom), blueRgb);
    // One pixel in from right(), because the last column of the cell belongs to the vertical line.
    EXPECT_EQ(rgb(img, r0.right() - 1, bottom), blueRgb);
    EXPECT_EQ(rgb(img, r1.center().x(), r1.bottom()), of(QPalette::Base));
    // The vertical line at the column's right; no line between the rows.
    EXPECT_EQ(rgb(img, r0.right(), r0.center().y()), of(QPalette::Mid));
    EXPECT_EQ(rgb(img, CellRect(0, 2).center().x(), CellRect(0, 2).bottom()), of(QPalette::Base));

    // "Ativo" from 4 px in, and the number right-aligned 3 px from the edge.
    auto inked = [&](int x0, int x1, const QRect& r, const QColor& bg) {
        // Counts the pixels in a range of columns that differ from the background, which tells
        // drawn text from an empty margin without depending on glyph shapes.
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = r.top() + 2; y < r.bottom(); ++y)
                if ((img.pixel(x, y) & 0xFFFFFFu) != (bg.rgb() & 0xFFFFFFu)) ++n;
        return n;
    };
    const int cellRight = r0.right() - 1;  // last pixel before the line
    // The first 4 pixels are empty and "Ativo" starts after them. On the other side the last 3 are
    // empty and the digit from the default drawing ends before them, so both texts share the cell.
    EXPECT_EQ(inked(r0.left(), r0.left() + 3, r0, blue), 0);
    EXPECT_GT(inked(r0.left() + 4, r0.left() + 20, r0, blue), 0);
    EXPECT_EQ(inked(cellRight - 2, cellRight, r0, blue), 0);
    EXPECT_GT(inked(cellRight - 10, cellRight - 3, r0, blue), 0);
    EXPECT_GT(inked(cellRight - 10, cellRight - 3, r1, pal.color(QPalette::Base)), 0);  // "0"

    // The highlighted cell: selection colours, and the hook sees the
    // selection-text colour.
    const QRect cur = CellRect(1, 1);
    EXPECT_EQ(rgb(img, cur.left() + 1, cur.bottom()), of(QPalette::Highlight));
    // Now the highlight falls on a cell that the hook paints. The hook's brush wins over the
    // selection colour, while the font colour it received is the one for selected text.
    cds.SetRecNo(1);
    grid->SetCurrentColumn(0);
    const QImage img2 = grid->viewport()->grab().toImage();
    EXPECT_EQ(rgb(img2, r0.center().x(), r0.bottom()), blueRgb);
    EXPECT_EQ(fontOnCurrent, pal.color(QPalette::HighlightedText));
}

TEST_F(Grade, SoCelulasPintadasSaoMontadasNumaListaLonga) {
    // Filled unbound, then bound, as a list opens.
    grid->SetDataSource(nullptr);
    // The fixture has already added 3 rows. AddRows numbers from 1 again, so row r holds TERM_ID r
    // - 2, and row 99999 holds 99997.
    AddRows(100000 - 3);
    grid->SetDataSource(&source);
    ASSERT_EQ(grid->RowCount(), 100000);
    // Qt is given only the lines that show, not the list.
    EXPECT_EQ(grid->model()->rowCount(), grid->VisibleRowCount() + 1);
    std::set<int> rowsSeen;
    int cells = 0;
    grid->OnDrawColumnCell = [&](const QRect&, int, vcl::TColumn&, vcl::TGridDrawState) {
        ++cells;
        rowsSeen.insert(grid->DrawingRow());
    };
    cds.Last();
    EXPECT_EQ(grid->CurrentRow(), 99999);
    grid->viewport()->grab();
    // Two lines are added to the whole ones, for a line cut off at the bottom and a margin, so the
    // bound does not depend on the exact height.
    const int visibleRows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize() + 2;
    EXPECT_GT(cells, 0);
    EXPECT_LE(cells, visibleRows * grid->ColumnCount());
    // The set is ordered, so its last element is the highest row painted, which must be the last
    // row of the list.
    EXPECT_EQ(*rowsSeen.rbegin(), 99999);
    // The cursor's line, in the TERM_ID column.
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("99997"));
}

// A list much longer than the screen: the grid shows a window of it.
struct GradeLonga : Grade {
    // The total, including the 3 rows of the base fixture.
    static constexpr int kRows = 5000;
    std::map<int, int> rowAtLine;   // view line (by its top pixel) -> data row painted there

    void SetUp() override {
        // The base builds the form and binds the grid first. The grid is then unbound while the
        // list is filled, and bound again at the end.
        Grade::SetUp();
        grid->SetDataSource(nullptr);
        AddRows(kRows - 3);
        cds.First();
        grid->SetDataSource(&source);
        grid->setFocus();
        grid->OnDrawColumnCell = [this](const QRect& r, int, vcl::TColumn& c, vcl::TGridDrawState) {
            // One column is enough to record a line, and the key is the line's top pixel, which
            // keeps the map in screen order.
            if (c.Field() == &id) rowAtLine[r.top()] = grid->DrawingRow();
        };
    }
    // Paints the viewport; the data row each whole line shows, top to bottom.
    std::vector<int> Painted() {
        // Cleared first, so that only the lines of this paint are counted. A full grab calls the
        // hook for every line shown.
        rowAtLine.clear();
        lastImage = grid->viewport()->grab().toImage();
        std::vector<int> rows;
        const int h = grid->verticalHeader()->defaultSectionSize();
        // A line cut off by the lower edge is left out, to match VisibleRowCount, which counts
        // whole lines only.
        for (const auto& [top, row] : rowAtLine)
            if (top + h <= grid->viewport()->height()) rows.push_back(row);
        return rows;
    }
    // The cursor's row lies on a whole line, is painted there, and its cell
    // is the highlighted one.
    void ExpectCursorShown() {
        const int r = cds.CurrentRow();
        EXPECT_EQ(grid->CurrentRow(), r);
        // The cursor must lie in the range from TopRow to TopRow + VisibleRowCount - 1.
        EXPECT_GE(r, grid->TopRow());
        EXPECT_LT(r, grid->TopRow() + grid->VisibleRowCount());
        const std::vector<int> rows = Painted();
        // Checked before the lines are compared one by one, since a missing line would shift the
        // meaning of the rest.
        ASSERT_EQ(static_cast<int>(rows.size()), grid->VisibleRowCount());
        for (size_t l = 0; l < rows.size(); ++l) EXPECT_EQ(rows[l], grid->TopRow() + static_cast<int>(l)) << l;
        const QRect cell = grid->visualRect(grid->currentIndex());
        // The distance of the cursor from the window's top row, times the line height, gives its
        // place in the viewport.
        EXPECT_EQ(cell.top(), (r - grid->TopRow()) * grid->verticalHeader()->defaultSectionSize());
        EXPECT_EQ(lastImage.pixelColor(cell.left() + 1, cell.bottom()), grid->palette().color(QPalette::Highlight));
        // Qt's own vertical offset never moves: lines scroll by the window.
        EXPECT_EQ(grid->verticalHeader()->offset(), 0);
        // The scroll bar counts data rows, not pixels, so its value is the top row itself.
        EXPECT_EQ(grid->verticalScrollBar()->value(), grid->TopRow());
    }
    QImage lastImage;
};

TEST_F(GradeLonga, RolagemMantemALinhaDoCursorVisivelEPintada) {
    const int page = grid->VisibleRowCount();
    ASSERT_GT(page, 5);
    auto wheel = [&](int notches) {
        const QPoint at = grid->viewport()->rect().center();
        QWheelEvent e(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        int row;   // the cursor's row afterwards
        int top;   // the window's top row afterwards
    };
    const std::vector<Step> steps = {
        {"PageDown from the top", [&] { Press(Qt::Key_PageDown); }, page, 1},
        {"PageDown again", [&] { Press(Qt::Key_PageDown); }, 2 * page, page + 1},
        {"Up inside the window", [&] { Press(Qt::Key_Up); }, 2 * page - 1, page + 1},
        {"PageUp", [&] { Press(Qt::Key_PageUp); }, page - 1, page - 1},
        {"the wheel down moves the cursor a row a notch", [&] { wheel(-page); }, 2 * page - 1, page},
        {"the wheel up inside the window", [&] { wheel(1); }, 2 * page - 2, page},
        {"Ctrl+End", [&] { Press(Qt::Key_End, Qt::ControlModifier); }, kRows - 1, kRows - page},
        {"the wheel past the end", [&] { wheel(-3); }, kRows - 1, kRows - page},
        {"the scroll bar dragged to the middle",
         [&] {
             grid->verticalScrollBar()->setSliderPosition(2000);
             grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderMove);
         },
         2000 + page - 1, 2000},
        {"Ctrl+Home", [&] { Press(Qt::Key_Home, Qt::ControlModifier); }, 0, 0},
        {"the wheel above the start", [&] { wheel(2); }, 0, 0},
        {"the data set moves it far", [&] { cds.SetRecNo(3001); }, 3000, 3000 - page + 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(cds.CurrentRow(), s.row);
        EXPECT_EQ(grid->TopRow(), s.top);
        ExpectCursorShown();
        // The row indicator marks the cursor's row, by data row.
        EXPECT_EQ(grid->IndicatorFor(cds.CurrentRow()), 1);
    }
    // An open editor's text is written to its row before the wheel
    // scrolls its line away (rows 3 on hold TERM_ID 1 on: row 9 is "COD7").
    cds.SetRecNo(10);
    grid->SetCurrentColumn(2);
    Press(Qt::Key_F2);
    Press(Qt::Key_End);
    Press(Qt::Key_X);
    ASSERT_TRUE(grid->Editing());
    wheel(-page);
    EXPECT_FALSE(grid->Editing());
    EXPECT_EQ(codigo.DisplayTextAt(9), "COD7x");
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    ExpectCursorShown();

    // A click lands on the data row shown on the clicked line.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(2, 1)).center());
    EXPECT_EQ(cds.CurrentRow(), grid->TopRow() + 2);
    ExpectCursorShown();
}

TEST_F(GradeLonga, RemocaoMantemAsLinhasSeguintesPintadasNoLugar) {
    const int page = grid->VisibleRowCount();
    // Row 2000 comes into view on the bottom line, index page - 1. Two steps up put the cursor on
    // line page - 3, with two whole lines below it.
    cds.SetRecNo(2001);
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);   // the cursor two lines above the bottom line
    const int top = grid->TopRow();
    const int line = cds.CurrentRow() - top;
    ASSERT_EQ(line, page - 3);
    // The list before the deletion is kept, because it says what each line must show afterwards.
    const std::vector<std::string> before = Ids();
    const int qtRows = grid->model()->rowCount();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(cds.RecordCount(), kRows - 1);
    EXPECT_EQ(grid->RowCount(), kRows - 1);
    // Qt's model covers only the window, and the list is still longer than that, so its number of
    // rows does not change.
    EXPECT_EQ(grid->model()->rowCount(), qtRows);
    // The window stays; the cursor's line now shows the next row, and each
    // line below it the row that followed.
    EXPECT_EQ(grid->TopRow(), top);
    ExpectCursorShown();
    const std::vector<int> rows = Painted();
    for (int l = 0; l < page; ++l) {
        SCOPED_TRACE(l);
        const int shown = rows.at(static_cast<size_t>(l));
        EXPECT_EQ(id.DisplayTextAt(shown), before.at(static_cast<size_t>(top + l + (l >= line ? 1 : 0))));
    }
    // The current cell has to show the new row too, not the text of the deleted one.
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(1).data().toString(),
              vcl::ToQ(before.at(static_cast<size_t>(top + line + 1))));

}

TEST_F(GradeLonga, FaixaDaBarraDeRolagemSegueAContagemDeRegistros) {
    QScrollBar* bar = grid->verticalScrollBar();
    const int page = grid->VisibleRowCount();
    auto expectRange = [&](int rows) {
        EXPECT_EQ(grid->RowCount(), rows);
        EXPECT_EQ(bar->minimum(), 0);
        // The highest value is the top row at which the last record sits on the bottom line: 5000
        // rows and a page of 10 give 4990. A list shorter than the page gives 0.
        EXPECT_EQ(bar->maximum(), std::max(0, rows - page));
        EXPECT_EQ(bar->pageStep(), page);
    };
    expectRange(kRows);
    EXPECT_TRUE(bar->isVisible());
    cds.SetRecNo(100);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    expectRange(kRows - 1);
    Press(Qt::Key_Insert);
    // The blank row counts in the range as soon as it is inserted, and leaves it again when Escape
    // cancels it.
    expectRange(kRows);
    Press(Qt::Key_Escape);
    expectRange(kRows - 1);
    cds.Last();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Back to a short list: no range, no bar.
    Reload();
    expectRange(3);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // Hiding the bar may wait for pending layout events, so they are processed before it is
    // checked.
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
}

}  // namespace
