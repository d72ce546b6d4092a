// terminais-bench-qt: the floor of a Qt Widgets program's start-up, one
// plain window of the list's size, titled "Qt", shown and run until closed.
//
//   terminais-bench-qt [--texto]
//
// With --texto the window also holds one label in a layout, so that what
// any window showing text pays before it maps (fontconfig's set-up, the
// font database, the first font engine, the first widget's polish) is in
// the figure too.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    bool texto = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--texto") == 0) texto = true;
    QApplication app(argc, argv);
    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Qt"));
    if (texto) {
        auto* layout = new QVBoxLayout(&janela);
        layout->addWidget(new QLabel(QStringLiteral("Qt"), &janela));
    }
    janela.resize(800, 600);
    janela.show();
    return app.exec();
}
