// terminais-bench-qt: the floor of a Qt Widgets program's start-up, one
// plain window of the list's size, titled "Qt", shown and run until closed.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Qt"));
    janela.resize(800, 600);
    janela.show();
    return app.exec();
}
