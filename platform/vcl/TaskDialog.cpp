#include "platform/vcl/TaskDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/vcl/DialogFrame.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"

namespace vcl {

namespace {

// The application's main form; for a program that made its window without
// the application object, its first visible top-level window.
QWidget* MainWindow() {
    if (QWidget* main = Application.MainForm()) return main;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType kind = w->windowType();
        if (w->isVisible() && (kind == Qt::Window || kind == Qt::Widget)) return w;
    }
    return nullptr;
}

class TaskDialogWindow : public QDialog {
public:
    TaskDialogWindow(QWidget* owner, const TTaskDialog& d) : QDialog(owner) {
        setObjectName(QStringLiteral("TaskDialog"));
        setWindowTitle(ScreenTitle(d.Caption));
        setSizeGripEnabled(false);
        cancellable_ = (d.Flags & tfAllowDialogCancellation) != 0 || (d.CommonButtons & tcbCancel) != 0;

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);

        // Main area: icon on the left, instruction and content on the right.
        auto* main = new QWidget(this);
        main->setObjectName(QStringLiteral("mainArea"));
        main->setAutoFillBackground(true);
        QPalette pal = main->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        main->setPalette(pal);
        auto* mainRow = new QHBoxLayout(main);
        mainRow->setContentsMargins(12, 12, 12, 12);
        mainRow->setSpacing(10);
        if ((d.Flags & tfUseHiconMain) != 0 && !d.CustomMainIcon.isNull()) {
            auto* icon = new QLabel(main);
            icon->setObjectName(QStringLiteral("mainIcon"));
            icon->setPixmap(d.CustomMainIcon.pixmap(32, 32));
            icon->setAlignment(Qt::AlignTop);
            mainRow->addWidget(icon, 0, Qt::AlignTop);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(8);
        if (!d.Title.empty()) {
            auto* title = new QLabel(ScreenText(d.Title), main);
            title->setObjectName(QStringLiteral("title"));
            title->setTextFormat(Qt::PlainText);
            title->setWordWrap(true);
            QFont f = title->font();
            f.setPointSizeF(f.pointSizeF() * 1.25);
            title->setFont(f);
            texts->addWidget(title);
        }
        auto* content = new QLabel(ScreenText(d.Text), main);
        content->setObjectName(QStringLiteral("content"));
        content->setTextFormat(Qt::PlainText);
        content->setWordWrap(true);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->setMinimumWidth(300);
        texts->addWidget(content);
        texts->addStretch();
        mainRow->addLayout(texts, 1);
        outer->addWidget(main, 1);

        // Button row, in the order Windows lays the common buttons out.
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(12, 10, 12, 10);
        buttonRow->addStretch();
        // The texts in the user's language, as the system gives its own.
        struct ButtonKind {
            TTaskDialogCommonButton button;
            const char* name;
            QString text;
            int id;
        } const kinds[] = {
            {tcbOk, "ok", OkText(), IDOK},
            {tcbYes, "yes", YesText(), IDYES},
            {tcbNo, "no", NoText(), IDNO},
            {tcbCancel, "cancel", CancelText(), IDCANCEL},
        };
        for (const ButtonKind& s : kinds) {
            if ((d.CommonButtons & s.button) == 0) continue;
            auto* b = new QPushButton(s.text, this);
            b->setObjectName(QString::fromLatin1(s.name));
            b->setAutoDefault(true);
            const int id = s.id;
            connect(b, &QPushButton::clicked, this, [this, id] { done(id); });
            buttonRow->addWidget(b);
            // The named default, or the first button when it names none shown.
            if (s.button == d.DefaultButton || defaultButton_ == nullptr) defaultButton_ = b;
        }
        if (defaultButton_ != nullptr) defaultButton_->setDefault(true);
        outer->addLayout(buttonRow);

        if (d.FooterIcon != tdiNone || !d.FooterText.empty()) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            outer->addWidget(line);
            auto* footer = new QWidget(this);
            footer->setObjectName(QStringLiteral("footer"));
            auto* row = new QHBoxLayout(footer);
            row->setContentsMargins(12, 6, 12, 8);
            row->setSpacing(6);
            QStyle::StandardPixmap sp = QStyle::SP_CustomBase;
            switch (d.FooterIcon) {
                case tdiWarning: sp = QStyle::SP_MessageBoxWarning; break;
                case tdiError: sp = QStyle::SP_MessageBoxCritical; break;
                case tdiInformation: sp = QStyle::SP_MessageBoxInformation; break;
                case tdiNone: break;
            }
            if (sp != QStyle::SP_CustomBase) {
                auto* icon = new QLabel(footer);
                icon->setObjectName(QStringLiteral("footerIcon"));
                const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
                icon->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(size, size));
                row->addWidget(icon, 0, Qt::AlignTop);
            }
            auto* text = new QLabel(ScreenText(d.FooterText), footer);
            text->setObjectName(QStringLiteral("footerText"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            row->addWidget(text, 1);
            outer->addWidget(footer);
        }
        setWindowModality(Qt::ApplicationModal);
        // The window manager's frame, with a close button where the dialog
        // may be dismissed.
        setWindowFlags(DialogFlags(cancellable_));
        setMinimumWidth(TitleBarWidth(this));
    }

    bool HasButtons() const { return defaultButton_ != nullptr; }

    void reject() override {
        // Without cancellation allowed, Esc and the close box do nothing.
        if (cancellable_) done(IDCANCEL);
    }

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // Fixed at the size it was laid out to, as the system's task dialog.
        setFixedSize(size());
        AskDialogFrame(this, cancellable_);
        CentreOverOwner(this, parentWidget());
        if (defaultButton_ != nullptr) defaultButton_->setFocus(Qt::OtherFocusReason);
    }

private:
    bool cancellable_ = true;
    QPushButton* defaultButton_ = nullptr;
};

}  // namespace

bool TTaskDialog::Execute(QWidget* owner) {
    ModalResult = 0;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    if (owner == nullptr) owner = QApplication::activeWindow();
    if (owner == nullptr) owner = MainWindow();
    if (owner != nullptr) owner = owner->window();

    QPointer<QWidget> ownerGuard(owner);
    QPointer<QWidget> focus(QApplication::focusWidget());
    // On the heap: should the owner be freed while the dialog is open, it
    // takes the dialog with it and the guard knows.
    QPointer<TaskDialogWindow> dialog = new TaskDialogWindow(owner, *this);
    if (!dialog->HasButtons()) {
        delete dialog.data();
        return false;
    }
    const int result = dialog->exec();
    delete dialog.data();
    if (ownerGuard) {
        ownerGuard->activateWindow();
        ownerGuard->raise();
    }
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    ModalResult = result;
    return true;
}

}  // namespace vcl
