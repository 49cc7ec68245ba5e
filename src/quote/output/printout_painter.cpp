/*
 * Draws printouts in one routine shared by printer, preview and PDF: item positions in tenths of a
 * millimetre are scaled to the device's dots, and each item's GBK text is decoded and drawn line
 * by line. printoutFont sizes the face to match the screen, and printoutPdf runs the same painting
 * into an in-memory PDF.
 */
#include "quote/output/printout_painter.h"

#include "model/gbk.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace velnor {

QFont printoutFont(double screenDpiY) {
    QFont font(QString::fromLatin1(kPrintoutFace));
    font.setStyleHint(QFont::SansSerif);
    // Converts 15 screen pixels to points: at 96 dpi, 15 × 72 / 96 = 11.25 pt; a missing or
    // nonpositive resolution counts as 96.
    font.setPointSizeF(15.0 * 72.0 / (screenDpiY > 0 ? screenDpiY : 96.0));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

void paintPrintout(QPainter& painter, const std::vector<PrintItem>& items, const QFont& font) {
    const QPaintDevice* device = painter.device();
    if (!device) {
        return;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    // 254 tenths of a millimetre make an inch, so at 600 dpi an item at x 100 (10 mm) lands about
    // 236 dots in.
    const double dotsPerUnitX = device->logicalDpiX() / 254.0;
    const double dotsPerUnitY = device->logicalDpiY() / 254.0;
    const QFontMetricsF metrics(painter.font(), device);
    const double lineStep = metrics.height() + 2.0;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const PrintItem& item : items) {
        if (item.text.isEmpty()) {
            continue;
        }
        const double x = item.x * dotsPerUnitX;
        double top = item.y * dotsPerUnitY;
        // CRLF is listed first so it counts as one break; an empty line draws nothing but still
        // moves the next one down.
        for (const QString& line : fromGbk(item.text).split(lineBreak)) {
            if (!line.isEmpty()) {
                // drawText takes a baseline, so adding the ascent puts the line's top at the
                // item's place.
                painter.drawText(QPointF(x, top + metrics.ascent()), line);
            }
            top += lineStep;
        }
    }
    painter.restore();
}

QByteArray printoutPdf(const std::vector<PrintItem>& items, const QFont& font, const QPageLayout& page, int resolution,
                       const QString& title) {
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(resolution);
        writer.setPageLayout(page);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velnor"));
        QPainter painter(&writer);
        paintPrintout(painter, items, font);
    }
    return pdf;
}

} // namespace velnor
