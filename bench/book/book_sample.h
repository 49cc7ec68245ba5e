/*
 * Builds repeatable sample data. sampleCatalogue makes a per-category list of parts from its start
 * value. sampleRecord then picks one part per category from that list to fill a quote's lines and
 * adds a random name, mobile number and note. Each record draws from the caller's generator in a
 * fixed order, so the same seeds and the same sequence of calls give the same records. Text is
 * stored as GBK bytes.
 */
#pragma once
// A book of many quotes like a shop's: twelve lines each from a catalogue of a few thousand models, Chinese
// names of two or three characters, mobile numbers, short notes. The same start value gives the same book.

#include "book/quote_store.h"
#include "model/gbk.h"

#include <QRandomGenerator>
#include <QString>

#include <array>
#include <vector>

namespace benchmark {

// One surname is one character, drawn at random.
inline const QString kSurnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆"
    "汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
inline const QString kGiven =
    QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏辉建国志文斌浩宇轩然梓涵子豪晨阳博");
// Space-separated, split into words by sampleRecord.
inline const QString kNoteWords =
    QStringLiteral("网吧 装机 加急 学生 游戏 办公 设计 直播 送货 分期 老客户 公司 采购 升级 预算");
inline const char* const kBrands[] = {"华硕", "微星",   "技嘉",     "七彩虹", "影驰",     "金士顿", "西部数据", "三星",
                                      "希捷", "海盗船", "酷冷至尊", "长城",   "航嘉",     "先马",   "AOC",      "戴尔",
                                      "罗技", "雷蛇",   "漫步者",   "飞利浦", "九州风神", "利民",   "英特尔",   "AMD"};

struct SampleCatalogue {
    struct Part {
        QByteArray brand, model, price, warranty, platform, picture;
    };
    // One list of parts per category, indexed by category number.
    std::array<std::vector<Part>, velnor::kCategoryCount> parts;
};

inline SampleCatalogue sampleCatalogue(int modelsPerCategory, quint32 start) {
    QRandomGenerator random(start);
    SampleCatalogue catalogue;
    for (int c = 0; c < velnor::kCategoryCount; ++c) {
        for (int i = 0; i < modelsPerCategory; ++i) {
            SampleCatalogue::Part p;
            const char* brand = kBrands[random.bounded(int(std::size(kBrands)))];
            // Parts of category 1 carry no brand, though their model text still starts with the
            // brand name.
            p.brand = c == 1 ? QByteArray() : velnor::gbk(brand);
            // The model is the brand, a space, one of 21 letters, a number from 100 to 9998, then
            // "-PLUS" one time in three and a colour suffix one time in four. For example: brand,
            // then K512-PLUS.
            p.model = velnor::gbk(brand) + ' ' + QByteArray("ABCDEFGHJKMNPRSTUVWXZ").mid(random.bounded(21), 1) +
                      QByteArray::number(random.bounded(100, 9999)) + (random.bounded(3) == 0 ? "-PLUS" : "") +
                      (random.bounded(4) == 0 ? velnor::gbk(" 黑色") : QByteArray());
            // bounded's upper end is exclusive, so prices run 49 to 6998.
            p.price = QByteArray::number(random.bounded(49, 6999));
            p.warranty = velnor::gbk(random.bounded(2) ? "3年" : "1年");
            // Only categories 0 and 1 get a platform.
            if (c < 2)
                p.platform = random.bounded(2) ? "Intel 1700" : "AMD AM5";
            // Unique per part: p<category>_<index>.jpg.
            p.picture = "p" + QByteArray::number(c) + "_" + QByteArray::number(i) + ".jpg";
            catalogue.parts[size_t(c)].push_back(p);
        }
    }
    return catalogue;
}

inline velnor::QuoteRecord sampleRecord(const SampleCatalogue& catalogue, QRandomGenerator& random,
                                        const QByteArray& counter) {
    velnor::QuoteRecord r;
    r.counter = counter;
    QString name = kSurnames.at(random.bounded(int(kSurnames.size())));
    // One given character two times in three, two given characters one time in three, so names
    // have two or three characters.
    const int given = random.bounded(3) == 0 ? 2 : 1;
    for (int i = 0; i < given; ++i)
        name += kGiven.at(random.bounded(int(kGiven.size())));
    r.customerName = velnor::toGbk(name);
    // "1", then 30 to 98, then eight digits: 11 digits in all.
    r.customerPhone =
        "1" + QByteArray::number(random.bounded(30, 99)) + QByteArray::number(random.bounded(10000000, 99999999));
    const QStringList words = kNoteWords.split(u' ');
    QString note;
    // Zero to three words, joined without spaces.
    for (int i = random.bounded(4); i > 0; --i)
        note += words.at(random.bounded(int(words.size())));
    r.note = velnor::toGbk(note);
    for (int c = 0; c < velnor::kCategoryCount; ++c) {
        const auto& parts = catalogue.parts[size_t(c)];
        const SampleCatalogue::Part& p = parts[size_t(random.bounded(int(parts.size())))];
        velnor::QuoteRecordLine& line = r.lines[size_t(c)];
        line.brand = p.brand;
        line.model = p.model;
        line.platform = p.platform;
        line.picture = p.picture;
        line.costPrice = p.price;
        line.warranty = p.warranty;
        // A quantity of 2 one time in eight.
        line.quantity = random.bounded(8) == 0 ? "2" : "1";
        // Integer arithmetic: a cost of 999 gives 10989/10 = 1098.
        line.retailPrice = QByteArray::number(p.price.toInt() * 11 / 10);
    }
    return r;
}

} // namespace benchmark
