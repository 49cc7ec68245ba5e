/*
 * Checks the fixed category table and the per-category selection store. Each category's code must
 * map back to it, and four orderings must list codes in a set sequence. Every control name and
 * label must match a hand-written copy whose row tag is the category code. Tab pages and canonical
 * positions must count up along their orders, control names must not collide within each window's
 * set, and document labels must have fixed GBK byte lengths. SelectionState must keep exactly one
 * choice per category, replacing or clearing only the one named, and must store bytes as given.
 */
#include "model/categories.h"
#include "model/gbk.h"
#include "model/selection_state.h"

#include <QSet>
#include <QTest>

using namespace velnor;

class TestCategories : public QObject {
    Q_OBJECT

private slots:
    // Every category, taken in canonical order, must come back from its own code.
    void codesRoundTrip() {
        for (ComponentCategory c : canonicalOrder()) {
            const CategoryInfo& info = categoryInfo(c);
            QCOMPARE(info.category, c);
            QCOMPARE(categoryFromCode(info.code), std::optional<ComponentCategory>(c));
        }
        // Lookup matches the whole code exactly. Upper case, an empty code, and a valid code with
        // extra letters after it all give no category.
        QVERIFY(!categoryFromCode("ZB").has_value());
        QVERIFY(!categoryFromCode("").has_value());
        QVERIFY(!categoryFromCode("zbx").has_value());
    }

    // Each row is one order, written as codes joined by single spaces. The startup brand order
    // holds ten codes and leaves out zb and cpu.
    void orders_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("codes");
        QTest::newRow("canonical") << "canonical" << "zb cpu yp nc xk gq jx dy xsq js srq yx";
        QTest::newRow("tab") << "tab" << "zb cpu xk yp nc gq jx dy xsq js yx srq";
        QTest::newRow("file") << "file" << "zb cpu yp nc xk gq jx dy xsq js yx srq";
        QTest::newRow("startup brands") << "startup" << "xk yp nc gq jx dy xsq js yx srq";
    }
    void orders() {
        QFETCH(QString, order);
        QFETCH(QString, codes);
        QStringList got;
        // The lambda is generic, so each order function may return any iterable of
        // ComponentCategory; the four need not share a container type.
        auto collect = [&](const auto& list) {
            for (ComponentCategory c : list) {
                got << QString::fromLatin1(categoryInfo(c).code);
            }
        };
        // Any order name other than the first three falls to the startup brand order, so a
        // misspelled row name would silently test that order.
        if (order == "canonical") {
            collect(canonicalOrder());
        } else if (order == "tab") {
            collect(tabOrder());
        } else if (order == "file") {
            collect(fileOrder());
        } else {
            collect(startupBrandOrder());
        }
        // Comparing the joined string checks both the sequence and the count: a missing, extra or
        // swapped code changes it.
        QCOMPARE(got.join(' '), codes);
    }

    // The category table as the product's texts give it, written out by hand: a typo in a control name or a
    // label in the code's table would otherwise pass, since the windows and their tests both read that table.
    void tableHoldsTheFixedNamesAndTexts_data() {
        // One column per CategoryInfo field. position counts from 0 in canonical order, and
        // tabPage counts from 1 in tab order.
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("tabPage");
        QTest::addColumn<QString>("tabText");
        QTest::addColumn<QString>("summaryLabel");
        QTest::addColumn<QString>("brandList");
        QTest::addColumn<QString>("modelList");
        QTest::addColumn<QString>("pictureLabel");
        QTest::addColumn<QString>("modelLabel");
        QTest::addColumn<QString>("priceLabel");
        QTest::addColumn<QString>("warrantyLabel");
        QTest::addColumn<QString>("lineLabelName");
        QTest::addColumn<QString>("lineLabelText");
        QTest::addColumn<QString>("quantityBox");
        QTest::addColumn<QString>("retailBox");
        QTest::addColumn<QString>("copyLabel");
        QTest::addColumn<QString>("fileLabel");
        // clang-format off
        QTest::newRow("zb") << 0 << 1 << "主板" << "主 板" << "主板品牌列表框" << "主板列表框" << "标签1"
            << "主板型号" << "主板价格" << "主板保修" << "标签b1" << " 主 板" << "主板数量" << "主板价格1"
            << "主板：" << "主  板：";
        // CPU is the one row with an empty brand list name; controlNamesAreDistinct relies on this
        // and pins it.
        QTest::newRow("cpu") << 1 << 2 << "CPU" << "C P U" << "" << "cpu列表框" << "标签2"
            << "cpu型号" << "cpu价格" << "cpu保修" << "标签b2" << " C P U" << "cpu数量" << "cpu价格1"
            << "CPU：" << "C P U ：";
        QTest::newRow("yp") << 2 << 4 << "硬盘" << "硬 盘" << "硬盘品牌列表框" << "硬盘列表框" << "标签4"
            << "硬盘型号" << "硬盘价格" << "硬盘保修" << "标签b3" << " 硬 盘" << "硬盘数量" << "硬盘价格1"
            << "硬盘：" << "硬  盘：";
        QTest::newRow("nc") << 3 << 5 << "内存" << "内 存" << "内存品牌列表框" << "内存列表框" << "标签5"
            << "内存型号" << "内存价格" << "内存保修" << "标签b4" << " 内 存" << "内存数量" << "内存价格1"
            << "内存：" << "内  存：";
        QTest::newRow("xk") << 4 << 3 << "显卡" << "显 卡" << "显卡品牌列表框" << "显卡列表框" << "标签3"
            << "显卡型号" << "显卡价格" << "显卡保修" << "标签b5" << " 显 卡" << "显卡数量" << "显卡价格1"
            << "显卡：" << "显  卡：";
        QTest::newRow("gq") << 5 << 6 << "光驱" << "光 驱" << "光驱品牌列表框" << "光驱列表框" << "标签6"
            << "光驱型号" << "光驱价格" << "光驱保修" << "标签b6" << " 光 驱" << "光驱数量" << "光驱价格1"
            << "光驱：" << "光  驱：";
        QTest::newRow("jx") << 6 << 7 << "机箱" << "机 箱" << "机箱品牌列表框" << "机箱列表框" << "标签7"
            << "机箱型号" << "机箱价格" << "机箱保修" << "标签b7" << " 机 箱" << "机箱数量" << "机箱价格1"
            << "机箱：" << "机  箱：";
        // The picture label here skips a number compared with its neighbours, so it cannot be
        // derived from position; it is pinned again below.
        QTest::newRow("dy") << 7 << 8 << "电源" << "电 源" << "电源品牌列表框" << "电源列表框" << "标签9"
            << "电源型号" << "电源价格" << "电源保修" << "标签b8" << " 电 源" << "电源数量" << "电源价格1"
            << "电源：" << "电  源：";
        // Three-character names carry no inner spaces in the summary and file labels, unlike the
        // two-character ones.
        QTest::newRow("xsq") << 8 << 9 << "显示器" << "显示器" << "显示器品牌列表框" << "显示器列表框" << "标签10"
            << "显示器型号" << "显示器价格" << "显示器保修" << "标签b9" << " 显示器" << "显示器数量" << "显示器价格1"
            << "显示器：" << "显示器：";
        QTest::newRow("js") << 9 << 10 << "键鼠" << "键 鼠" << "键鼠品牌列表框" << "键鼠列表框" << "标签11"
            << "键鼠型号" << "键鼠价格" << "键鼠保修" << "标签b10" << " 键 鼠" << "键鼠数量" << "键鼠价格1"
            << "键鼠：" << "键  鼠：";
        // srq is canonical position 10 but tab page 12, because tab order puts yx before it.
        QTest::newRow("srq") << 10 << 12 << "散热器" << "散热器" << "散热器品牌列表框" << "散热器列表框" << "标签13"
            << "散热器型号" << "散热器价格" << "散热器保修" << "标签b11" << " 散热器" << "散热器数量" << "散热器价格1"
            << "散热器：" << "散热器：";
        QTest::newRow("yx") << 11 << 11 << "音箱" << "音 箱" << "音箱品牌列表框" << "音箱列表框" << "标签12"
            << "音箱型号" << "音箱价格" << "音箱保修" << "标签b12" << " 音 箱" << "音箱数量" << "音箱价格1"
            << "音箱：" << "音  箱：";
        // clang-format on
    }
    void tableHoldsTheFixedNamesAndTexts() {
        // The row tag is the category code, so every row must be named by an existing code or the
        // check below fails.
        const QByteArray code = QTest::currentDataTag();
        const std::optional<ComponentCategory> category = categoryFromCode(code);
        QVERIFY(category.has_value());
        const CategoryInfo& info = categoryInfo(*category);
        // The table holds UTF-8 C strings. Each one is converted to QString before QTEST compares
        // it with the named column of the current row.
        const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
        QCOMPARE(QByteArray(info.code), code);
        QTEST(info.canonicalPosition, "position");
        QTEST(info.tabPage, "tabPage");
        QTEST(text(info.tabText), "tabText");
        QTEST(text(info.summaryLabel), "summaryLabel");
        QTEST(text(info.brandList), "brandList");
        QTEST(text(info.modelList), "modelList");
        QTEST(text(info.pictureLabel), "pictureLabel");
        QTEST(text(info.modelLabel), "modelLabel");
        QTEST(text(info.priceLabel), "priceLabel");
        QTEST(text(info.warrantyLabel), "warrantyLabel");
        QTEST(text(info.lineLabelName), "lineLabelName");
        QTEST(text(info.lineLabelText), "lineLabelText");
        QTEST(text(info.quantityBox), "quantityBox");
        QTEST(text(info.retailBox), "retailBox");
        QTEST(text(info.copyLabel), "copyLabel");
        QTEST(text(info.fileLabel), "fileLabel");
    }

    void tabPagesFollowTabOrder() {
        // Tab pages run 1, 2, 3… along tabOrder() and positions run 0, 1, 2… along
        // canonicalOrder(). Together with the data rows, this ties each list to the stored
        // numbers.
        int page = 1;
        for (ComponentCategory c : tabOrder()) {
            QCOMPARE(categoryInfo(c).tabPage, page++);
        }
        int position = 0;
        for (ComponentCategory c : canonicalOrder()) {
            QCOMPARE(categoryInfo(c).canonicalPosition, position++);
        }
    }

    void controlNamesAreDistinct() {
        // A duplicate name would make a window find the wrong control.
        QSet<QString> mainNames;
        QSet<QString> editorNames;
        for (ComponentCategory c : canonicalOrder()) {
            const CategoryInfo& i = categoryInfo(c);
            for (const char* n : {i.brandList, i.modelList, i.pictureLabel, i.modelLabel, i.priceLabel,
                                  i.warrantyLabel}) {
                // An empty name (the CPU brand list) is skipped so it is not counted as a
                // duplicate. The second set has no such skip, so all of its names must be
                // non-empty.
                if (*n == 0) {
                    continue;
                }
                QVERIFY2(!mainNames.contains(QString::fromUtf8(n)), n);
                mainNames.insert(QString::fromUtf8(n));
            }
            for (const char* n : {i.lineLabelName, i.modelLabel, i.priceLabel, i.warrantyLabel, i.quantityBox,
                                  i.retailBox}) {
                QVERIFY2(!editorNames.contains(QString::fromUtf8(n)), n);
                editorNames.insert(QString::fromUtf8(n));
            }
        }
        // Pins the two irregular entries by value, so they cannot be regularised by mistake.
        QCOMPARE(QString::fromUtf8(categoryInfo(ComponentCategory::Cpu).brandList), QString());
        QCOMPARE(QString::fromUtf8(categoryInfo(ComponentCategory::Dy).pictureLabel), QString("标签9"));
    }

    void documentLabelsHaveTheirByteLengths() {
        for (ComponentCategory c : canonicalOrder()) {
            const CategoryInfo& i = categoryInfo(c);
            // GBK takes two bytes per Chinese character or full-width colon and one per ASCII
            // byte. For example, "主  板：" gives 2+1+1+2+2 = 8 and "C P U ：" gives 6+2 = 8.
            QCOMPARE(gbk(i.fileLabel).size(), 8);
            // Copy labels are a name plus a full-width colon. Two Chinese characters give 2+2+2 =
            // 6, three give 8, and "CPU：" gives 3+2 = 5.
            const qsizetype copyBytes = (c == ComponentCategory::Xsq || c == ComponentCategory::Srq) ? 8
                                        : c == ComponentCategory::Cpu                                 ? 5
                                                                                                      : 6;
            QCOMPARE(gbk(i.copyLabel).size(), copyBytes);
            // The line label text must be one leading space followed by exactly the summary label,
            // compared as GBK bytes.
            QVERIFY(gbk(i.lineLabelText).startsWith(' '));
            QCOMPARE(gbk(i.lineLabelText).mid(1), gbk(i.summaryLabel));
        }
    }

    void selectionSetReplacesOnlyItsCategory() {
        // A fresh state is empty for every category.
        SelectionState state;
        for (ComponentCategory c : canonicalOrder()) {
            QVERIFY(state.get(c).isEmpty());
        }
        state.set(ComponentCategory::Xk, "RTX 4060", "2399", "3年");
        state.set(ComponentCategory::Cpu, "i5", "", "");
        // A second set on the same category replaces all three fields. The warranty becomes empty
        // rather than keeping "3年" from the first set.
        state.set(ComponentCategory::Xk, "RX 7600", "1999", "");
        QCOMPARE(state.get(ComponentCategory::Xk), (PartChoice{"RX 7600", "1999", ""}));
        QCOMPARE(state.get(ComponentCategory::Cpu), (PartChoice{"i5", "", ""}));
        for (ComponentCategory c : canonicalOrder()) {
            if (c != ComponentCategory::Xk && c != ComponentCategory::Cpu) {
                QVERIFY(state.get(c).isEmpty());
            }
        }
        // Clearing one category leaves the others as they were.
        state.clear(ComponentCategory::Xk);
        QVERIFY(state.get(ComponentCategory::Xk).isEmpty());
        QCOMPARE(state.get(ComponentCategory::Cpu).modelText, QByteArray("i5"));
    }

    void selectionKeepsBytesThatAreNotGbk() {
        SelectionState state;
        // The length is passed explicitly so that the embedded zero byte and the byte after it
        // stay in the array. The state must return the bytes unchanged, with no conversion.
        const QByteArray odd("\x81\x20\xff\x00z", 5);
        state.set(ComponentCategory::Yx, odd, odd, odd);
        QCOMPARE(state.get(ComponentCategory::Yx).modelText, odd);
    }
};

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestCategories)
#include "tst_categories.moc"
