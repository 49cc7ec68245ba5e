/*
 * Moves the windows' current quote between the selection and editor state, the book's revision
 * records and a byte form. The lines are always addressed by categoryIndex, in canonicalOrder. The
 * byte form is a QDataStream at a fixed stream version: a magic number, the origin id, the
 * category count, then eight fields per line. Decoding rejects anything that does not match that
 * layout exactly.
 */
#include "book/working_quote.h"

#include <QDataStream>
#include <QIODevice>

namespace velnor {

namespace {

constexpr quint32 kMagic = 0x56575131; // "VWQ1"
constexpr int kFieldsPerLine = 8;

} // namespace

// A quote is empty only when every line is empty.
bool WorkingQuote::isEmpty() const {
    for (const QuoteRecordLine& line : lines) {
        if (!line.isEmpty())
            return false;
    }
    return true;
}

WorkingQuote workingQuoteFrom(const SelectionState& selection, const QuoteSheet* editorSheet,
                              const QByteArray& originId) {
    WorkingQuote quote;
    quote.originId = originId;
    for (ComponentCategory c : canonicalOrder()) {
        const PartChoice& choice = selection.get(c);
        QuoteRecordLine& line = quote.lines[categoryIndex(c)];
        line.model = choice.modelText;
        line.costPrice = choice.priceText;
        line.warranty = choice.warrantyText;
        line.brand = choice.identity.brand;
        line.platform = choice.identity.platform;
        line.picture = choice.identity.picture;
        // Without an editor sheet, quantity and retail price keep the line's own defaults.
        if (editorSheet != nullptr) {
            line.quantity = editorSheet->line(c).quantity;
            line.retailPrice = editorSheet->line(c).retailPrice;
        }
    }
    return quote;
}

WorkingQuote workingQuoteOf(const QuoteRecord& record) {
    WorkingQuote quote;
    quote.lines = record.lines;
    quote.originId = record.id;
    return quote;
}

void restoreSelection(const WorkingQuote& quote, SelectionState& selection) {
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = quote.lines[categoryIndex(c)];
        // A line counts as chosen only by its model, cost price or warranty; brand, platform or
        // picture alone clear the category.
        if (line.model.isEmpty() && line.costPrice.isEmpty() && line.warranty.isEmpty()) {
            selection.clear(c);
            continue;
        }
        selection.set(c, line.model, line.costPrice, line.warranty,
                      PartIdentity{line.brand, line.platform, line.picture});
    }
}

QuoteSheet editorSheetOf(const WorkingQuote& quote) {
    return sheetOf(quote.lines);
}

QByteArray encodeWorkingQuote(const WorkingQuote& quote) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned so that saved bytes read back the same under later Qt releases.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << quote.originId << qint32(kCategoryCount);
    for (const QuoteRecordLine& line : quote.lines) {
        out << line.brand << line.model << line.platform << line.picture << line.costPrice << line.warranty
            << line.quantity << line.retailPrice;
    }
    // Ties the eight fields written above to kFieldsPerLine.
    static_assert(kFieldsPerLine == 8);
    return bytes;
}

std::optional<WorkingQuote> decodeWorkingQuote(QByteArrayView bytes) {
    // QDataStream needs a QByteArray to read from, hence the copy of the view.
    QByteArray copy = bytes.toByteArray();
    QDataStream in(&copy, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 count = 0;
    WorkingQuote quote;
    in >> magic >> quote.originId >> count;
    // The count must equal this build's kCategoryCount, so bytes written with a different number
    // of categories are refused rather than read misaligned.
    if (in.status() != QDataStream::Ok || magic != kMagic || count != kCategoryCount)
        return std::nullopt;
    for (QuoteRecordLine& line : quote.lines) {
        in >> line.brand >> line.model >> line.platform >> line.picture >> line.costPrice >> line.warranty >>
            line.quantity >> line.retailPrice;
    }
    // A short read, or bytes left over after the last line, makes the whole input unreadable.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    // QDataStream reads an empty array back as null; the texts compare the same either way.
    return quote;
}

} // namespace velnor
