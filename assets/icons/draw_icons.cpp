// Draws the application icon (an open book with a quill on the brand green) at the sizes the
// programs ship: tomewright-32.png, tomewright-128.png, tomewright.png (512) and tomewright.ico.
// Run by hand when the mark changes:
//   g++ -std=c++17 -fPIC draw_icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icons assets/icons
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 512.0, size / 512.0);

    // Tile: brand green with a lighter top edge.
    QLinearGradient tile(0, 0, 0, 512);
    tile.setColorAt(0, QColor("#2a6b57"));
    tile.setColorAt(1, QColor("#1c5443"));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(16, 16, 480, 480), 104, 104);

    // Open book: two pages meeting at the spine.
    const QColor paper("#fbfaf6");
    const QColor edge("#d6dfda");
    QPainterPath left;
    left.moveTo(256, 196);
    left.cubicTo(206, 166, 150, 156, 92, 164);
    left.lineTo(92, 380);
    left.cubicTo(150, 372, 206, 382, 256, 410);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(256, 196);
    right.cubicTo(306, 166, 362, 156, 420, 164);
    right.lineTo(420, 380);
    right.cubicTo(362, 372, 306, 382, 256, 410);
    right.closeSubpath();
    p.setBrush(paper);
    p.drawPath(left);
    p.drawPath(right);

    // Lines of text on the pages, only where they stay legible.
    if (size >= 64) {
        p.setPen(QPen(edge, 10, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 4; ++i) {
            const double y = 226 + i * 38;
            p.drawLine(QPointF(124, y + 2), QPointF(226, y + 14));
            p.drawLine(QPointF(286, y + 14), QPointF(388 - (i == 3 ? 40 : 0), y + 2));
        }
    }
    p.setPen(QPen(QColor("#1c5443"), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(256, 200), QPointF(256, 404));

    // Quill in brass, leaning across the right page.
    QPainterPath quill;
    quill.moveTo(436, 70);
    quill.cubicTo(380, 96, 318, 170, 290, 268);
    quill.lineTo(306, 274);
    quill.cubicTo(352, 196, 410, 140, 436, 70);
    quill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#b87a12"));
    p.drawPath(quill);
    p.setPen(QPen(QColor("#b87a12"), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(298, 268), QPointF(282, 312));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = draw(32).save(dir + "/tomewright-32.png") && draw(128).save(dir + "/tomewright-128.png") &&
              draw(512).save(dir + "/tomewright.png");
    // The Windows icon file carries the 256-pixel image (the largest a .ico entry holds).
    QImageWriter ico(dir + "/tomewright.ico", "ico");
    ok = ok && ico.write(draw(256));
    return ok ? 0 : 1;
}
