// The quote as a picture for a customer's phone: what it shows, where, and that it shows retail prices only.
#include "model/gbk.h"
#include "quote/output/quote_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace velnor;
using C = ComponentCategory;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A quote as the editor shows it: three parts, one line with a retail price but no part, eight empty lines.
QuoteSheet sampleSheet() {
    QuoteSheet sheet;
    auto set = [&sheet](C c, const char* model, const char* cost, const char* retail, const char* quantity,
                        const char* warranty) {
        QuoteLine& line = sheet.line(c);
        line.model = gbk(model);
        line.costPrice = gbk(cost);
        line.retailPrice = gbk(retail);
        line.quantity = gbk(quantity);
        line.warranty = gbk(warranty);
    };
    set(C::Zb, "华硕 TUF GAMING B760M-PLUS WIFI D4", "1099", "1199", "1", "三年");
    set(C::Cpu, "Intel 酷睿 i5-13400F 盒装", "1199", "1299", "1", "三年");
    set(C::Nc, "金士顿 FURY DDR4 3200 16G", "299", "329", "2", "终身");
    set(C::Jx, "", "", "199", "1", ""); // a case the customer brings along, priced by hand
    sheet.costTotal = gbk("2896");
    sheet.retailTotal = gbk("3355");
    sheet.profit = gbk("459");
    return sheet;
}

QuotePictureHeader sampleHeader(std::optional<QuoteReference> reference) {
    return {gbk("星河电脑装机中心"), gbk("0571-8812 3456"), QDate(2026, 12, 13), std::move(reference)};
}

std::vector<QString> textsOf(const QuotePictureLayout& layout, PictureTextRole role) {
    std::vector<QString> texts;
    for (const PictureText& text : layout.texts) {
        if (text.role == role) {
            texts.push_back(text.text);
        }
    }
    return texts;
}

const PictureText* find(const QuotePictureLayout& layout, PictureTextRole role) {
    const auto it =
        std::find_if(layout.texts.begin(), layout.texts.end(), [role](const PictureText& t) { return t.role == role; });
    return it == layout.texts.end() ? nullptr : &*it;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<velnor::QuoteReference>)

class TestQuotePicture : public QObject {
    Q_OBJECT
private slots:
    void showsShopDateLinesAndTotal_data();
    void showsShopDateLinesAndTotal();
    void retailPricesOnly();
    void longModelWrapsWithinWidth();
    void pngDecodesAtLayoutSize();
};

void TestQuotePicture::showsShopDateLinesAndTotal_data() {
    QTest::addColumn<std::optional<QuoteReference>>("reference");
    QTest::newRow("new quote") << std::optional<QuoteReference>();
    QTest::newRow("from the quote book") << std::optional<QuoteReference>(
        QuoteReference{gbk("Q2026-0012"), gbk("张先生")});
}

void TestQuotePicture::showsShopDateLinesAndTotal() {
    QFETCH(std::optional<QuoteReference>, reference);
    const QuotePictureLayout layout = quotePictureLayout(retailQuoteOf(sampleSheet()), sampleHeader(reference));
    QCOMPARE(layout.size.width(), kQuotePictureWidth);
    QVERIFY(layout.size.width() >= 1080);

    // At the top, on the header band: the shop's name, then its phone.
    QCOMPARE(layout.texts.at(0).role, PictureTextRole::ShopName);
    QCOMPARE(layout.texts.at(0).text, u("星河电脑装机中心"));
    QCOMPARE(layout.texts.at(1).role, PictureTextRole::ShopPhone);
    QCOMPARE(layout.texts.at(1).text, u("电话：0571-8812 3456"));
    const QRect header = layout.bands.at(0).rect;
    QCOMPARE(header.top(), 0);
    QVERIFY(header.contains(layout.texts.at(0).rect) && header.contains(layout.texts.at(1).rect));

    const PictureText* date = find(layout, PictureTextRole::Date);
    QVERIFY(date);
    QCOMPARE(date->text, u("报价日期：2026年12月13日"));
    QVERIFY(date->rect.top() > header.bottom());

    // The book's number and customer, below the date and above the parts, only for a quote from the book.
    const std::vector<QString> references = textsOf(layout, PictureTextRole::Reference);
    const PictureText* firstCell = find(layout, PictureTextRole::Cell);
    QVERIFY(firstCell);
    if (reference) {
        QCOMPARE(references, (std::vector<QString>{u("报价单号：Q2026-0012"), u("客户：张先生")}));
        const PictureText* shown = find(layout, PictureTextRole::Reference);
        QVERIFY(shown->rect.top() > date->rect.top() && shown->rect.bottom() < firstCell->rect.top());
    } else {
        QVERIFY(references.empty());
    }

    // One row per line with a part or a retail price, in the editor's order.
    const std::vector<QString> cells = textsOf(layout, PictureTextRole::Cell);
    const std::vector<QString> expected{u("主板"),
                                        u("华硕 TUF GAMING B760M-PLUS WIFI D4"),
                                        u("1"),
                                        u("1199"),
                                        u("三年"),
                                        u("CPU"),
                                        u("Intel 酷睿 i5-13400F 盒装"),
                                        u("1"),
                                        u("1299"),
                                        u("三年"),
                                        u("内存"),
                                        u("金士顿 FURY DDR4 3200 16G"),
                                        u("2"),
                                        u("329"),
                                        u("终身"),
                                        u("机箱"),
                                        QString(),
                                        u("1"),
                                        u("199"),
                                        QString()};
    QCOMPARE(cells, expected);

    // At the foot: the total in figures, then in capital-money words; nothing but the note below them.
    const PictureText* total = find(layout, PictureTextRole::Total);
    const PictureText* words = find(layout, PictureTextRole::TotalInWords);
    QVERIFY(total && words);
    QCOMPARE(total->text, u("合计：￥3355"));
    QCOMPARE(words->text, u("大写：人民币叁仟叁佰伍拾伍元整"));
    QVERIFY(words->rect.top() >= total->rect.bottom());
    for (const PictureText& text : layout.texts) {
        if (text.role != PictureTextRole::Total && text.role != PictureTextRole::TotalInWords &&
            text.role != PictureTextRole::Note) {
            QVERIFY2(text.rect.bottom() < total->rect.top(), qPrintable(text.text));
        }
    }
    QVERIFY(words->rect.bottom() < layout.size.height());
}

// Cost prices, the cost total and the profit never reach the picture: two quotes that differ only there give
// the same picture, pixel for pixel.
void TestQuotePicture::retailPricesOnly() {
    QuoteSheet sheet = sampleSheet();
    QuoteSheet other = sheet;
    for (QuoteLine& line : other.lines) {
        line.costPrice = "77777";
    }
    other.costTotal = "88888";
    other.profit = "-99999";
    const QuotePictureHeader header = sampleHeader(std::nullopt);
    const QImage picture = paintQuotePicture(quotePictureLayout(retailQuoteOf(sheet), header));
    QCOMPARE(paintQuotePicture(quotePictureLayout(retailQuoteOf(other), header)), picture);
    // The comparison sees a difference where there is one.
    other.line(C::Zb).retailPrice = "1200";
    QVERIFY(paintQuotePicture(quotePictureLayout(retailQuoteOf(other), header)) != picture);
}

// A model too long for its column goes on over more lines; the picture grows downwards, never wider.
void TestQuotePicture::longModelWrapsWithinWidth() {
    QuoteSheet sheet = sampleSheet();
    const QuotePictureHeader header = sampleHeader(std::nullopt);
    const QuotePictureLayout plain = quotePictureLayout(retailQuoteOf(sheet), header);
    sheet.line(C::Zb).model = gbk("华硕 ROG STRIX B760-G GAMING WIFI D4 吹雪 白色 小板 带无线网卡 蓝牙 5.3 限量礼盒版");
    const QuotePictureLayout wrapped = quotePictureLayout(retailQuoteOf(sheet), header);
    QCOMPARE(wrapped.size.width(), kQuotePictureWidth);
    QVERIFY(wrapped.size.height() > plain.size.height());
    const auto model = std::find_if(wrapped.texts.begin(), wrapped.texts.end(), [](const PictureText& t) {
        return t.role == PictureTextRole::Cell && t.text.startsWith(u("华硕 ROG"));
    });
    QVERIFY(model != wrapped.texts.end());
    QVERIFY(model->text.endsWith(u("限量礼盒版"))); // whole, not cut short
    QVERIFY(model->rect.right() < kQuotePictureWidth);
    QVERIFY(model->flags & Qt::TextWordWrap);
}

// The PNG a phone gets: it decodes, at the layout's size, and the header band is drawn.
void TestQuotePicture::pngDecodesAtLayoutSize() {
    const QuotePictureLayout layout =
        quotePictureLayout(retailQuoteOf(sampleSheet()), sampleHeader(QuoteReference{"Q1", gbk("李女士")}));
    const QByteArray png = pngBytes(paintQuotePicture(layout));
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    const QImage decoded = reader.read();
    QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(decoded.size(), layout.size);
    // The shop's name is written on the band: some of its pixels are not the band's colour.
    const QRect name = layout.texts.at(0).rect;
    const QColor band = layout.bands.at(0).colour;
    int written = 0;
    for (int y = name.top(); y <= name.bottom(); ++y) {
        for (int x = name.left(); x <= name.right(); ++x) {
            written += decoded.pixelColor(x, y) != band;
        }
    }
    QVERIFY2(written > 500, qPrintable(QString::number(written)));
}

QTEST_MAIN(TestQuotePicture)
#include "tst_quote_picture.moc"
