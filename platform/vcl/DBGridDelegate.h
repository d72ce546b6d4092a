#pragma once
// TDBGrid's delegate: cell painting and the in-place editor.
// Private to the grid: only DBGrid.cpp includes it.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include "platform/vcl/DBGrids.h"
#include "platform/vcl/SafeCall.h"

namespace vcl {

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

}  // namespace vcl
