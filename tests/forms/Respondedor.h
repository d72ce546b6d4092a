#pragma once
// Answers the modal dialogs the code under test opens, one planned answer
// each (clicking a button by its text, or a key), and records every one it
// saw: its title and its text. A dialog beyond the plan is answered with
// OK (or its default button) and counts as unexpected.
#include <deque>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace respondedor {

struct Dialogo {
    QString titulo;
    QString texto;
};

class Respondedor {
public:
    // answers: button texts ("Yes", "No", "OK") or "<Esc>".
    explicit Respondedor(std::deque<QString> answers = {}) : answers_(std::move(answers)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    ~Respondedor() { timer_.stop(); }

    void Plan(const QString& answer) { answers_.push_back(answer); }
    const std::vector<Dialogo>& Vistos() const { return seen_; }
    int Extras() const { return extras_; }

private:
    static QString TextOf(QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) return box->text();
        QString all;
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (!l->text().trimmed().isEmpty()) all += (all.isEmpty() ? "" : "\n") + l->text();
        }
        return all;
    }

    void Tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_ || !w->isVisible()) return;
        last_ = w;
        seen_.push_back({w->windowTitle(), TextOf(w)});
        QString answer;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        } else {
            ++extras_;
            answer = "OK";
        }
        if (answer == "<Esc>") {
            QWidget* target = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(target, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->text().remove('&') == answer && b->isVisible()) {
                b->click();
                return;
            }
        }
        // No such button: close it any way we can so the test goes on.
        ++extras_;
        if (auto* d = qobject_cast<QDialog*>(w)) d->done(0);
        else w->close();
    }

    QTimer timer_;
    QPointer<QWidget> last_;
    std::deque<QString> answers_;
    std::vector<Dialogo> seen_;
    int extras_ = 0;
};

}  // namespace respondedor
