/*
 * Turns quote revisions into CSV bytes for a spreadsheet. csvStart gives the byte order mark and
 * the 24-column header, csvRows gives one revision's rows in category order, and csvField encodes
 * each cell. Store text held in GBK is converted with fromGbk before it is encoded, so the whole
 * output is UTF-8.
 */
#include "book/quote_csv.h"

#include "model/gbk.h"

#include <QDateTime>

namespace velnor {

namespace {

// The order must match csvRows: 15 revision columns, then 9 line columns (category, brand, model,
// platform, picture, cost, warranty, quantity, retail).
const char* const kHeader[] = {"报价单号", "版本", "状态",     "柜台", "创建时间",   "修改时间",
                               "有效期至", "客户", "电话",     "备注", "未成交原因", "成本总价",
                               "零售总价", "利润", "金额大写", "分类", "品牌",       "型号",
                               "平台",     "图片", "成本价",   "保修", "数量",       "零售价"};

QString timeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Plain comma joining is enough because csvField has already quoted every field that needs it.
void appendRow(QByteArray& out, const QByteArrayList& fields) {
    out += fields.join(',');
    out += "\r\n";
}

} // namespace

QByteArray csvField(const QString& text, bool freeText) {
    QString value = text;
    // Generated values such as the status, times and totals pass false, so a negative profit keeps
    // its leading '-'.
    if (freeText && !value.isEmpty()) {
        const QChar first = value.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            value.prepend(u'\'');
    }
    QByteArray bytes = value.toUtf8();
    // For example a"b becomes "a""b", and a value without any of the four characters is written
    // bare.
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

QByteArray csvStart() {
    // The UTF-8 byte order mark, which lets spreadsheets read the file as UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    QByteArrayList fields;
    for (const char* name : kHeader)
        fields << csvField(QString::fromUtf8(name), false);
    appendRow(out, fields);
    return out;
}

QByteArray csvRows(const QuoteRecord& record, const QDate& today) {
    QByteArrayList quoteFields;
    quoteFields << csvField(QString::fromLatin1(record.number()), false)
                << csvField(QString::number(record.revision), false)
                << csvField(fromGbk(shownStatusText(shownStatus(record, today))), false)
                << csvField(QString::fromLatin1(record.counter), false) << csvField(timeText(record.createdMs), false)
                << csvField(timeText(record.changedMs), false) << csvField(dateText(record.validUntil), false)
                << csvField(fromGbk(record.customerName), true) << csvField(fromGbk(record.customerPhone), true)
                << csvField(fromGbk(record.note), true) << csvField(fromGbk(record.declineReason), true)
                << csvField(fromGbk(record.costTotal), false) << csvField(fromGbk(record.retailTotal), false)
                << csvField(fromGbk(record.profit), false) << csvField(fromGbk(record.retailCapitals), false);
    QByteArray out;
    bool anyLine = false;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = record.lines[categoryIndex(c)];
        if (line.isEmpty())
            continue;
        anyLine = true;
        // Each row starts with a copy of the revision's 15 fields.
        QByteArrayList fields = quoteFields;
        fields << csvField(QString::fromUtf8(categoryInfo(c).tabText), false) << csvField(fromGbk(line.brand), true)
               << csvField(fromGbk(line.model), true) << csvField(fromGbk(line.platform), true)
               << csvField(fromGbk(line.picture), true) << csvField(fromGbk(line.costPrice), true)
               << csvField(fromGbk(line.warranty), true) << csvField(fromGbk(line.quantity), true)
               << csvField(fromGbk(line.retailPrice), true);
        appendRow(out, fields);
    }
    if (!anyLine) {
        QByteArrayList fields = quoteFields;
        // A revision with no lines still gets one row, padded by 9 empty fields to the header's 24
        // columns.
        for (int i = 0; i < 9; ++i)
            fields << QByteArray();
        appendRow(out, fields);
    }
    return out;
}

} // namespace velnor
