// terminais-icone <file.png> [size]: draws the program's icon for the larger
// sizes of the icon theme (the 32 x 32 one is the window's own picture,
// forms/imagens/terminais.png). Same picture: a grey monitor on a stand with
// "POS" in white on its blue screen, drawn on a 128-unit grid and scaled.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: terminais-icone <file.png> [size]\n");
        return 2;
    }
    const int lado = argc == 3 ? std::atoi(argv[2]) : 128;
    if (lado < 16 || lado > 1024) {
        std::fprintf(stderr, "terminais-icone: size must be 16 to 1024\n");
        return 2;
    }
    QImage imagem(lado, lado, QImage::Format_ARGB32_Premultiplied);
    imagem.fill(Qt::transparent);
    {
        QPainter p(&imagem);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(lado / 128.0, lado / 128.0);
        p.setPen(Qt::NoPen);

        const QColor cinza(0x55, 0x55, 0x55), azul(0x22, 0x85, 0xFD);
        p.setBrush(cinza);
        p.drawRoundedRect(QRectF(8, 12, 112, 80), 9, 9);        // the monitor
        p.drawRect(QRectF(52, 91, 24, 14));                     // its neck
        p.drawRoundedRect(QRectF(34, 103, 60, 13), 4, 4);       // its foot
        p.setBrush(azul);
        p.drawRoundedRect(QRectF(19, 23, 90, 58), 3, 3);        // the screen

        QPen traco(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(traco);
        p.setBrush(Qt::NoBrush);
        QPainterPath letraP;                                    // P
        letraP.moveTo(31, 66);
        letraP.lineTo(31, 38);
        letraP.lineTo(39, 38);
        letraP.arcTo(QRectF(31, 38, 16, 16), 90, -180);
        letraP.lineTo(31, 54);
        p.drawPath(letraP);
        p.drawEllipse(QPointF(63.5, 52), 8, 14);                // O
        QPainterPath letraS;                                    // S
        letraS.moveTo(96, 42.5);
        letraS.cubicTo(94.5, 39.5, 92, 38, 89, 38);
        letraS.cubicTo(85, 38, 82, 40.5, 82, 44.5);
        letraS.cubicTo(82, 49, 86, 50.5, 89, 52);
        letraS.cubicTo(93, 53.5, 96, 55, 96, 59.5);
        letraS.cubicTo(96, 63.5, 93, 66, 89, 66);
        letraS.cubicTo(85.5, 66, 83, 64.5, 82, 61.5);
        p.drawPath(letraS);
    }
    if (!imagem.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "terminais-icone: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
