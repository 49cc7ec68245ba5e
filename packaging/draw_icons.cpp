// Draws the program's square icons from the logo: the logo's round yellow badge with its plus, on a tile
// of the logo's blue, drawn at each size rather than scaled from the 55-pixel-high picture, so that the
// large icons stay sharp. The colours are taken from the logo itself.
//
// Usage: velnor_draw_icons LOGO.png OUTDIR   writes OUTDIR/<n>x<n>/apps/velnor.png for n = 48, 128, 256
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

struct Colours {
    QColor tileStart; // the logo's left edge
    QColor tileEnd;   // its right edge
    QColor badge;
    QColor plus;
};

// Points on the logo (177 × 55): its plain background near both ends, the badge beside its plus, and
// the middle of the plus.
Colours coloursOf(const QImage& logo) {
    return {logo.pixelColor(3, 27), logo.pixelColor(173, 27), logo.pixelColor(14, 27), logo.pixelColor(27, 27)};
}

QImage drawIcon(int size, const Colours& c) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const qreal margin = size / 16.0;
    const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, c.tileStart);
    gradient.setColorAt(1, c.tileEnd);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, tile.width() * 0.2, tile.width() * 0.2);

    // In the logo the badge is 34 pixels across, its plus 19 long and 3 thick.
    const qreal diameter = tile.width() * 0.72;
    const QPointF centre = tile.center();
    p.setBrush(c.badge);
    p.drawEllipse(centre, diameter / 2, diameter / 2);
    const qreal arm = diameter * 19 / 34;
    const qreal thickness = qMax(2.0, diameter * 3.5 / 34);
    p.setBrush(c.plus);
    p.drawRect(QRectF(centre.x() - arm / 2, centre.y() - thickness / 2, arm, thickness));
    p.drawRect(QRectF(centre.x() - thickness / 2, centre.y() - arm / 2, thickness, arm));
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velnor_draw_icons LOGO.png OUTDIR\n");
        return 2;
    }
    const QImage logo(QString::fromLocal8Bit(argv[1]));
    // The sample points above fit this logo; a new logo needs them looked at again.
    if (logo.size() != QSize(177, 55)) {
        std::fprintf(stderr, "velnor_draw_icons: %s is not the 177 x 55 logo the colours are taken from\n", argv[1]);
        return 1;
    }
    const Colours colours = coloursOf(logo);
    const QString out = QString::fromLocal8Bit(argv[2]);
    for (int size : {48, 128, 256}) {
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(dir) || !drawIcon(size, colours).save(dir + QStringLiteral("/velnor.png"), "PNG")) {
            std::fprintf(stderr, "velnor_draw_icons: cannot write %s/velnor.png\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
