/*
 * Builds the quote as a picture: retailQuoteOf keeps the sheet's filled lines, quotePictureLayout
 * stacks coloured bands and text boxes from the top down, each box as tall as its text wraps, and
 * paintQuotePicture draws that layout onto a white image that pngBytes encodes. Measuring and
 * drawing both take their fonts from pictureFont, so the heights computed match the text painted.
 */
#include "quote/output/quote_picture.h"

#include "model/amount.h"
#include "model/gbk.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace velnor {

namespace {

// Margin and padding are in image pixels, as are all coordinates the layout produces.
constexpr int kMargin = 48;
constexpr int kCellPadding = 14;
const QColor kHeaderColour(0x1d, 0x4f, 0x91);
const QColor kColumnHeaderColour(0xe4, 0xec, 0xf7);
const QColor kStripeColour(0xf5, 0xf7, 0xfa);
const QColor kFootColour(0xfd, 0xf3, 0xe1);

// The window's face: the picture is an image, its text never read back as text.
QFont pictureFont(PictureTextRole role) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleHint(QFont::SansSerif);
    int pixels = 30;
    bool bold = false;
    switch (role) {
    case PictureTextRole::ShopName:
        pixels = 54;
        bold = true;
        break;
    case PictureTextRole::ShopPhone:
        pixels = 32;
        break;
    case PictureTextRole::Date:
    case PictureTextRole::Reference:
        pixels = 30;
        break;
    case PictureTextRole::ColumnHeader:
        pixels = 28;
        bold = true;
        break;
    case PictureTextRole::Cell:
        pixels = 30;
        break;
    case PictureTextRole::Total:
        pixels = 44;
        bold = true;
        break;
    case PictureTextRole::TotalInWords:
        pixels = 32;
        break;
    case PictureTextRole::Note:
        pixels = 24;
        break;
    }
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QColor textColour(PictureTextRole role) {
    switch (role) {
    case PictureTextRole::ShopName:
    case PictureTextRole::ShopPhone:
        return Qt::white;
    case PictureTextRole::Note:
        return QColor(0x66, 0x66, 0x66);
    case PictureTextRole::Total:
        return QColor(0xb3, 0x26, 0x1e);
    default:
        return QColor(0x1a, 0x1a, 0x1a);
    }
}

// Height of `text` wrapped into `width` pixels.
int wrappedHeight(PictureTextRole role, const QString& text, int width) {
    // An empty text still takes one line's height, so a blank cell does not shrink its row.
    const QFontMetrics metrics(pictureFont(role));
    if (text.isEmpty()) {
        return metrics.height();
    }
    // The huge height leaves the box effectively unbounded, so the result is the full wrapped
    // height.
    return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

// A width of 0 marks the column that takes whatever width the fixed columns leave.
struct Column {
    const char* title;
    int width;
    int align;
};

} // namespace

RetailQuote retailQuoteOf(const QuoteSheet& sheet) {
    RetailQuote quote;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteLine& line = sheet.line(c);
        // A line is dropped only when both model and retail price are empty; a quantity or
        // warranty alone does not keep it.
        if (line.model.isEmpty() && line.retailPrice.isEmpty()) {
            continue;
        }
        quote.lines.push_back({c, line.model, line.quantity, line.retailPrice, line.warranty});
    }
    quote.retailTotal = sheet.retailTotal;
    return quote;
}

QuotePictureLayout quotePictureLayout(const RetailQuote& quote, const QuotePictureHeader& header) {
    QuotePictureLayout layout;
    // Content width between the side margins; every full-width box and band uses it.
    const int inner = kQuotePictureWidth - 2 * kMargin;
    auto add = [&layout](PictureTextRole role, const QRect& rect, const QString& text, int flags) {
        layout.texts.push_back({role, rect, text, flags});
    };
    const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

    // The shop, on its colour.
    int y = 40;
    const QString shop = fromGbk(header.shopName);
    const int shopHeight = wrappedHeight(PictureTextRole::ShopName, shop, inner);
    add(PictureTextRole::ShopName, QRect(kMargin, y, inner, shopHeight), shop, left);
    y += shopHeight + 8;
    const QString phone = QString::fromUtf8("电话：") + fromGbk(header.shopPhone);
    const int phoneHeight = wrappedHeight(PictureTextRole::ShopPhone, phone, inner);
    add(PictureTextRole::ShopPhone, QRect(kMargin, y, inner, phoneHeight), phone, left);
    y += phoneHeight + 36;
    // The header band runs from the image's top to 36 pixels below the phone line, behind the
    // white shop texts.
    layout.bands.push_back({QRect(0, 0, kQuotePictureWidth, y), kHeaderColour});

    // When, and for whom.
    y += 24;
    const QString date = QString::fromUtf8("报价日期：%1年%2月%3日")
                             .arg(header.date.year())
                             .arg(header.date.month())
                             .arg(header.date.day());
    const int dateHeight = wrappedHeight(PictureTextRole::Date, date, inner);
    add(PictureTextRole::Date, QRect(kMargin, y, inner, dateHeight), date, left);
    y += dateHeight + 6;
    // The number and customer lines appear only when a reference is given, each below the
    // previous.
    if (header.reference) {
        for (const QString& text : {QString::fromUtf8("报价单号：") + fromGbk(header.reference->number),
                                    QString::fromUtf8("客户：") + fromGbk(header.reference->customerName)}) {
            const int height = wrappedHeight(PictureTextRole::Reference, text, inner);
            add(PictureTextRole::Reference, QRect(kMargin, y, inner, height), text, left);
            y += height + 6;
        }
    }
    y += 18;

    // The parts.
    const Column columns[] = {
        {"配件", 130, Qt::AlignLeft},        {"型号", 0, Qt::AlignLeft},      {"数量", 96, Qt::AlignHCenter},
        {"单价（元）", 168, Qt::AlignRight}, {"保修", 120, Qt::AlignHCenter},
    };
    // The fixed widths sum to 130 + 96 + 168 + 120 = 514, so the model column gets inner minus
    // 514.
    int fixed = 0;
    for (const Column& column : columns) {
        fixed += column.width;
    }
    // Six edges bound the five columns; xs[5] ends at the right margin.
    int xs[6];
    xs[0] = kMargin;
    for (int i = 0; i < 5; ++i) {
        const int width = columns[i].width ? columns[i].width : inner - fixed;
        xs[i + 1] = xs[i] + width;
    }
    const int headerHeight = QFontMetrics(pictureFont(PictureTextRole::ColumnHeader)).height() + 2 * kCellPadding;
    layout.bands.push_back({QRect(kMargin, y, inner, headerHeight), kColumnHeaderColour});
    for (int i = 0; i < 5; ++i) {
        add(PictureTextRole::ColumnHeader,
            QRect(xs[i] + kCellPadding, y, xs[i + 1] - xs[i] - 2 * kCellPadding, headerHeight),
            QString::fromUtf8(columns[i].title), columns[i].align | Qt::AlignVCenter);
    }
    y += headerHeight;
    int row = 0;
    for (const RetailPictureLine& line : quote.lines) {
        const QString cells[5] = {QString::fromUtf8(categoryInfo(line.category).tabText), fromGbk(line.model),
                                  fromGbk(line.quantity), fromGbk(line.retailPrice), fromGbk(line.warranty)};
        int height = 0;
        for (int i = 0; i < 5; ++i) {
            height = qMax(height, wrappedHeight(PictureTextRole::Cell, cells[i], xs[i + 1] - xs[i] - 2 * kCellPadding));
        }
        // A row is as tall as its tallest wrapped cell plus padding above and below, so a long
        // model name grows the whole row.
        height += 2 * kCellPadding;
        // Rows counted from zero, so the second, fourth and later even-numbered rows get a stripe.
        if (row++ % 2 == 1) {
            layout.bands.push_back({QRect(kMargin, y, inner, height), kStripeColour});
        }
        for (int i = 0; i < 5; ++i) {
            add(PictureTextRole::Cell, QRect(xs[i] + kCellPadding, y, xs[i + 1] - xs[i] - 2 * kCellPadding, height),
                cells[i], columns[i].align | Qt::AlignVCenter | Qt::TextWordWrap);
        }
        y += height;
    }

    // The total, in figures and in words.
    const int footTop = y + 16;
    y = footTop + 24;
    const QString total = QString::fromUtf8("合计：￥") + fromGbk(quote.retailTotal);
    const int totalHeight = wrappedHeight(PictureTextRole::Total, total, inner - 2 * kCellPadding);
    add(PictureTextRole::Total, QRect(kMargin + kCellPadding, y, inner - 2 * kCellPadding, totalHeight), total,
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap);
    y += totalHeight + 8;
    const QString words =
        QString::fromUtf8("大写：人民币") + fromGbk(AmountInCapitals(TextToNumber(quote.retailTotal)));
    const int wordsHeight = wrappedHeight(PictureTextRole::TotalInWords, words, inner - 2 * kCellPadding);
    add(PictureTextRole::TotalInWords, QRect(kMargin + kCellPadding, y, inner - 2 * kCellPadding, wordsHeight), words,
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap);
    y += wordsHeight + 24;
    layout.bands.push_back({QRect(kMargin, footTop, inner, y - footTop), kFootColour});
    y += 16;
    const QString note = QString::fromUtf8("以上报价不含税。");
    const int noteHeight = wrappedHeight(PictureTextRole::Note, note, inner);
    add(PictureTextRole::Note, QRect(kMargin, y, inner, noteHeight), note, Qt::AlignLeft | Qt::AlignVCenter);
    y += noteHeight + 40;

    // The image is exactly as tall as the last y, so the picture grows with the number and height
    // of the rows.
    layout.size = QSize(kQuotePictureWidth, y);
    return layout;
}

QImage paintQuotePicture(const QuotePictureLayout& layout) {
    // No alpha channel; the white fill is the background wherever no band is drawn.
    QImage image(layout.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Bands are painted first so that texts lie on top of their colours.
    for (const PictureBand& band : layout.bands) {
        painter.fillRect(band.rect, band.colour);
    }
    for (const PictureText& text : layout.texts) {
        painter.setFont(pictureFont(text.role));
        painter.setPen(textColour(text.role));
        painter.drawText(text.rect, text.flags, text.text);
    }
    return image;
}

QByteArray pngBytes(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded into memory; nothing is written to disk.
    image.save(&buffer, "PNG");
    return png;
}

} // namespace velnor
