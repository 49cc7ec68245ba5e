#pragma once

#include "quote/quote_sheet.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace velnor {

// A quote from the quote book: its number and the customer's name. GBK.
struct QuoteReference {
    QByteArray number;
    QByteArray customerName;
};

// What the picture shows above the parts: who quotes, when, and for whom. GBK texts.
struct QuotePictureHeader {
    QByteArray shopName;
    QByteArray shopPhone; // without a "电话" prefix
    QDate date;
    std::optional<QuoteReference> reference;
};

// The part of a quote a customer may see: retail prices only. The picture is built from this alone, so no
// cost price or profit can reach it.
struct RetailPictureLine {
    ComponentCategory category;
    QByteArray model;
    QByteArray quantity;
    QByteArray retailPrice;
    QByteArray warranty;
};
struct RetailQuote {
    std::vector<RetailPictureLine> lines; // canonical order; lines with neither a model nor a retail price left out
    QByteArray retailTotal;               // as the editor shows it
};
RetailQuote retailQuoteOf(const QuoteSheet& sheet);

// A phone's screen width: the picture is this wide, whatever it holds.
inline constexpr int kQuotePictureWidth = 1080;

enum class PictureTextRole { ShopName, ShopPhone, Date, Reference, ColumnHeader, Cell, Total, TotalInWords, Note };

// One text of the picture, drawn into its rectangle (wrapped where it is too long).
struct PictureText {
    PictureTextRole role;
    QRect rect;
    QString text;
    int flags = 0; // Qt::AlignmentFlag | Qt::TextFlag
};
struct PictureBand { // a filled rectangle under texts
    QRect rect;
    QColor colour;
};

struct QuotePictureLayout {
    QSize size;
    std::vector<PictureBand> bands;
    std::vector<PictureText> texts; // top to bottom
};

// Lays the picture out: the shop's name and phone at the top, the date (and the book's number and customer),
// one row per part (category, model, quantity, unit price, warranty), then the total in figures and in
// capital-money words at the foot.
QuotePictureLayout quotePictureLayout(const RetailQuote& quote, const QuotePictureHeader& header);
QImage paintQuotePicture(const QuotePictureLayout& layout);
QByteArray pngBytes(const QImage& image);

} // namespace velnor
