/*
 * Drives the quote editor window through Qt Test. Each slot builds a QuoteEditorWindow over a
 * fresh SelectionState and the Deployment read from deploymentDefaults(), then checks widgets
 * found by object name. Choices pushed into the SelectionState reach the window either through its
 * one-second 时钟1 timer or through a direct refreshFromSelection() or recalculate() call, while
 * typed values go straight into the QLineEdits. The tests pin down which edits recalculate at once
 * and which wait for a tick, and how quantity and price texts are read into the totals. They also
 * check that the tick never rewrites boxes the user types in, the value marks, the single-window
 * openQuoteEditor() helper and the Ctrl+M markup fill.
 */
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "ui/common/gbk_label.h"
#include "ui/common/value_mark.h"
#include "ui/quote/open_quote_editor.h"
#include "ui/quote/quote_editor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

using namespace velnor;

namespace {

// Object names and expected texts are written as UTF-8 literals; converting them explicitly keeps
// findChild matches and QCOMPARE texts independent of the compiler's execution character set.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Returns null when no child of that name and type exists, so callers that dereference the result
// assume the control is there; the default type lets plain widget lookups skip the template
// argument.
template <typename T = QWidget> T* child(QObject* window, const char* name) {
    return window->findChild<T*>(u(name));
}

// A control that is neither a label nor a line edit, or is missing, yields a marker string naming
// it. A wrong name therefore shows up as a readable QCOMPARE mismatch instead of a null
// dereference.
QString textOf(QObject* window, const char* name) {
    QObject* object = window->findChild<QObject*>(u(name));
    if (auto* label = qobject_cast<QLabel*>(object)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        return edit->text();
    }
    return QStringLiteral("<no text control %1>").arg(u(name));
}

// Sets the text programmatically, so textChanged fires with no key events, focus change or
// event-loop turn involved; the named control must exist as a QLineEdit.
void setBox(QObject* window, const char* name, const QString& text) {
    child<QLineEdit>(window, name)->setText(text);
}

} // namespace

class TestQuoteEditor : public QObject {
    Q_OBJECT
private:
    // Every slot reads these defaults; markupKey copies them before changing its two fields, so
    // the change stays local to that test.
    Deployment m_deployment = deploymentDefaults();

private slots:
    void formGeometry_data();
    void formGeometry();
    void everyControlPresent();
    void initialTexts();
    void outerPlacement();
    void tickCopiesSelectionAndTotals();
    void quantityTextsInTotals_data();
    void quantityTextsInTotals();
    void mainboardQuantityAtOnceOthersAtTick();
    void typedTotalsReplaced();
    void marginBesideProfit();
    void tickLeavesTypingAlone();
    void tickNeverWritesTypedBoxes_data();
    void tickNeverWritesTypedBoxes();
    void doubleClickClearsLine();
    void statusCapturedAtCreation();
    void openQuoteEditorKeepsOneWindow();
    void valueMarks_data();
    void valueMarks();
    void retailKeptFromThePreviousPartMarked();
    void markupKey_data();
    void markupKey();
};

// One row per control, named after it so that a failure reports which control moved; the rectangle
// is relative to the control's parent widget.
void TestQuoteEditor::formGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    auto row = [](const char* name, int x, int y, int w, int h) {
        QTest::newRow(name) << u(name) << QRect(x, y, w, h);
    };
    row("分类b", 5, 5, 55, 20);
    row("型号b", 59, 5, 300, 20);
    row("价格b", 358, 5, 50, 20);
    row("保修b", 407, 5, 40, 20);
    row("数量b", 446, 5, 55, 20);
    row("标签21", 500, 5, 50, 20);
    // first, second and last line
    row("标签b1", 5, 25, 55, 18);
    row("主板型号", 59, 25, 300, 18);
    row("主板价格", 358, 25, 50, 18);
    row("主板保修", 407, 25, 40, 18);
    row("主板数量", 446, 25, 55, 18);
    row("主板价格1", 500, 25, 50, 18);
    row("cpu型号", 59, 42, 300, 18);
    row("cpu价格1", 500, 42, 50, 18);
    row("标签b11", 5, 195, 55, 18);
    row("散热器型号", 59, 195, 300, 18);
    row("标签b12", 5, 212, 55, 18);
    row("音箱型号", 59, 212, 300, 18);
    row("音箱价格", 358, 212, 50, 18);
    row("音箱保修", 407, 212, 40, 18);
    row("音箱数量", 446, 212, 55, 18);
    row("音箱价格1", 500, 212, 50, 18);
    row("标签b13", 446, 230, 55, 18);
    row("合计", 500, 230, 50, 18);
    row("标签b14", 446, 247, 55, 18);
    row("合计1", 500, 247, 50, 18);
    row("标签1", 446, 264, 55, 18);
    row("利润", 500, 264, 50, 18);
    row("标签7", 5, 232, 248, 18);
    row("复制成本清单", 573, 5, 80, 25);
    row("复制零售清单", 573, 31, 80, 25);
    row("保存全部", 571, 88, 80, 25);
    row("保存成本清单", 571, 114, 80, 25);
    row("保存零售清单", 571, 140, 80, 25);
    row("打印全部", 571, 204, 80, 25);
    row("打印成本价", 571, 230, 80, 25);
    row("打印零售价", 571, 256, 80, 25);
    row("标签利润率", 446, 281, 55, 18); // the margin, under the profit
    row("利润率", 500, 281, 50, 18);
    row("复制为图片", 573, 57, 80, 25);
    row("保存为图片", 571, 166, 80, 25);
    row("打印预览", 262, 230, 88, 24);
    row("导出PDF", 354, 230, 88, 24);
    row("选择框", 448, 300, 152, 20); // moved down for the margin row
    row("分组框1", 448, 322, 225, 150);
    row("标签2", 5, 25, 10, 20); // inside the group box
    row("编辑框1", 17, 25, 200, 20);
    row("标签6", 5, 125, 10, 20);
    row("编辑框5", 17, 125, 200, 20);
    row("超文本浏览框1", 5, 256, 435, 280);
    row("标签8", 448, 477, 177, 55);
}

void TestQuoteEditor::formGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    QWidget* widget = editor.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), rect);
    // Form positions are measured from the window's client area (the group box's own for its children).
    QWidget* expectedParent = name.startsWith(u("标签")) && rect.x() == 5 && rect.width() == 10
                                  ? child(&editor, "分组框1")
                                  : editor.centralWidget();
    // Only the 10-wide labels at x 5 (标签2, 标签6) and the 编辑框 edits belong to the group box; 标签b1
    // also starts at x 5 but is 55 wide, so it stays with the central widget.
    if (name.startsWith(u("编辑框"))) {
        expectedParent = child(&editor, "分组框1");
    }
    QCOMPARE(widget->parentWidget(), expectedParent);
    // The central widget must sit at the window's origin, otherwise every expected rectangle would
    // be offset from the client area.
    QCOMPARE(editor.centralWidget()->pos(), QPoint(0, 0));
}

void TestQuoteEditor::everyControlPresent() {
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    QStringList names;
    // Every category in canonicalOrder() contributes its six per-line controls, so a category
    // added to that table is checked here without editing the test.
    for (ComponentCategory c : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(c);
        for (const char* name : {info.lineLabelName, info.modelLabel, info.priceLabel, info.warrantyLabel,
                                 info.quantityBox, info.retailBox}) {
            names << u(name);
        }
        QCOMPARE(child<QLineEdit>(&editor, info.quantityBox) != nullptr, true);
        QCOMPARE(child<QLineEdit>(&editor, info.retailBox) != nullptr, true);
        QCOMPARE(child<QLabel>(&editor, info.modelLabel) != nullptr, true);
    }
    for (const char* name :
         {"分类b",        "型号b",    "价格b",        "保修b",        "数量b",      "标签21",        "标签b13",
          "标签b14",      "标签1",    "合计",         "合计1",        "利润",       "标签7",         "复制成本清单",
          "复制零售清单", "保存全部", "保存成本清单", "保存零售清单", "打印全部",   "打印成本价",    "打印零售价",
          "选择框",       "分组框1",  "标签2",        "标签3",        "标签4",      "标签5",         "标签6",
          "编辑框1",      "编辑框2",  "编辑框3",      "编辑框4",      "编辑框5",    "超文本浏览框1", "标签8",
          "状态条",       "利润率",   "标签利润率",   "复制为图片",   "保存为图片", "打印预览",      "导出PDF"}) {
        names << u(name);
    }
    for (const QString& name : names) {
        // Exactly one match per name: with a duplicate object name, findChild in the other slots
        // could pick either widget.
        QCOMPARE(editor.findChildren<QWidget*>(name).size(), 1);
    }
    QVERIFY(qobject_cast<QWebEngineView*>(child(&editor, "超文本浏览框1")));
    QCOMPARE(editor.statusBar(), child<QStatusBar>(&editor, "状态条"));
    // The timer fires once a second and is already running right after construction, before the
    // window is shown.
    auto* timer = editor.findChild<QTimer*>(u("时钟1"));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isActive());
    for (const char* name : {"合计", "合计1", "利润"}) {
        // The totals are line edits rather than labels, so they can be typed into;
        // typedTotalsReplaced relies on that.
        QVERIFY(qobject_cast<QLineEdit*>(child(&editor, name)));
    }
    QVERIFY(qobject_cast<QPushButton*>(child(&editor, "打印零售价")));
}

void TestQuoteEditor::initialTexts() {
    SelectionState selection;
    // The choice is set before construction on purpose: the per-line checks below still expect
    // empty lines, so the constructor does not copy the selection.
    selection.set(ComponentCategory::Zb, gbk("板"), gbk("1"), gbk("1年"));
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    QCOMPARE(editor.windowTitle(), u("清单编辑器"));
    const std::pair<const char*, const char*> fixed[] = {
        {"分类b", "分 类"},      {"型号b", "型  号"},   {"价格b", "成本价"},
        {"保修b", "保修"},       {"数量b", "数 量"},    {"标签21", "零售价"},
        {"标签b1", " 主 板"},    {"标签b2", " C P U"},  {"标签b9", " 显示器"},
        {"标签b11", " 散热器"},  {"标签b12", " 音 箱"}, {"标签b13", "成本总价"},
        {"标签b14", "零售总价"}, {"标签1", "利  润"},   {"标签7", " 注：双击配件的型号，可以清空所选配件。"},
        {"标签2", "1"},          {"标签6", "5"},
    };
    for (const auto& [name, text] : fixed) {
        QCOMPARE(textOf(&editor, name), u(text));
    }
    // Until the first tick every line is empty, even with a choice waiting in the selection.
    for (ComponentCategory c : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(c);
        QCOMPARE(textOf(&editor, info.lineLabelName), u(info.lineLabelText));
        QCOMPARE(textOf(&editor, info.modelLabel), QString());
        QCOMPARE(textOf(&editor, info.priceLabel), QString());
        QCOMPARE(textOf(&editor, info.warrantyLabel), QString());
        // Quantities start at "1" while retail prices start empty.
        QCOMPARE(textOf(&editor, info.quantityBox), u("1"));
        QCOMPARE(textOf(&editor, info.retailBox), QString());
    }
    for (const char* name : {"合计", "合计1", "利润"}) {
        QCOMPARE(textOf(&editor, name), QString());
    }
    for (const char* name : {"复制成本清单", "保存全部", "打印成本价"}) {
        QCOMPARE(child<QPushButton>(&editor, name)->text(), u(name));
    }
    auto* check = child<QCheckBox>(&editor, "选择框");
    QCOMPARE(check->text(), u("打印时加上 [附加信息]"));
    QVERIFY(!check->isChecked());
    QCOMPARE(child<QGroupBox>(&editor, "分组框1")->title(), u("附加信息"));
    QCOMPARE(textOf(&editor, "编辑框1"), fromGbk(m_deployment.shopName));
    QCOMPARE(textOf(&editor, "编辑框2"), u("电话：") + fromGbk(m_deployment.shopPhone));
    QCOMPARE(textOf(&editor, "编辑框3"), u("传真：") + fromGbk(m_deployment.shopFax));
    QCOMPARE(textOf(&editor, "编辑框4"), fromGbk(m_deployment.shopWeb));
    QCOMPARE(textOf(&editor, "编辑框5"), fromGbk(m_deployment.shopAddress));
    // Without this, an empty phone setting would reduce the 编辑框2 expectation to the bare prefix.
    QVERIFY(!m_deployment.shopPhone.isEmpty());
    const QPixmap banner = child<QLabel>(&editor, "标签8")->pixmap();
    QCOMPARE(banner.size(), QSize(177, 55));
    // The page loads once the window has been painted; the browser then reports its address (whether or not
    // the server answers).
    editor.show();
    // The expected address is the deployment's picture server plus a fixed page name; the 5 s
    // timeout leaves room for the view to load.
    QTRY_COMPARE_WITH_TIMEOUT(child<QWebEngineView>(&editor, "超文本浏览框1")->url(),
                              QUrl(fromGbk(m_deployment.pictureServer) + u("/zel_bjq.htm")), 5000);
}

void TestQuoteEditor::outerPlacement() {
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // frameGeometry includes the window frame, so the outer rectangle is 685 × 590 at (50, 50);
    // QTRY polls because placement may arrive after exposure.
    QTRY_COMPARE(editor.frameGeometry(), QRect(50, 50, 685, 590));
}

void TestQuoteEditor::tickCopiesSelectionAndTotals() {
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    // With no choices the first tick turns the empty totals into 0; 2.5 s leaves room for a 1 s
    // timer.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "合计"), u("0"), 2500);
    QCOMPARE(textOf(&editor, "合计1"), u("0"));
    QCOMPARE(textOf(&editor, "利润"), u("0"));

    selection.set(ComponentCategory::Zb, gbk("华擎 B660M"), gbk("599"), gbk("三年"));
    selection.set(ComponentCategory::Cpu, gbk("i5-12400"), gbk("899"), gbk("一年"));
    setBox(&editor, "cpu数量", u("2"));
    setBox(&editor, "主板价格1", u("650"));
    setBox(&editor, "cpu价格1", u("950"));
    // The boxes are set before the tick reads them: 合计 = 599 + 2 × 899 = 2397, 合计1 = 650 + 2 × 950
    // = 2550, 利润 = 2550 − 2397 = 153.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "主板型号"), u("华擎 B660M"), 2500);
    QCOMPARE(textOf(&editor, "主板价格"), u("599"));
    QCOMPARE(textOf(&editor, "主板保修"), u("三年"));
    QCOMPARE(textOf(&editor, "cpu型号"), u("i5-12400"));
    QCOMPARE(textOf(&editor, "合计"), u("2397"));
    QCOMPARE(textOf(&editor, "合计1"), u("2550"));
    QCOMPARE(textOf(&editor, "利润"), u("153"));

    // A new model in the same category keeps the typed retail price beside it.
    selection.set(ComponentCategory::Zb, gbk("微星 B760M"), gbk("699"), gbk("三年"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "主板型号"), u("微星 B760M"), 2500);
    QCOMPARE(textOf(&editor, "主板价格1"), u("650"));
    QCOMPARE(textOf(&editor, "cpu数量"), u("2"));
    // 2497 = 699 + 2 × 899: the new cost price enters while the cpu quantity 2 stays.
    QCOMPARE(textOf(&editor, "合计"), u("2497"));
    // The sheet behind the display takes the new model too, not only the label.
    QCOMPARE(editor.displayedSheet().line(ComponentCategory::Zb).model, gbk("微星 B760M"));
}

void TestQuoteEditor::quantityTextsInTotals_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("costTotal");
    // Rows trace the cost 100 + quantity × 200. Zero, empty and letters count as 0 and give 100,
    // 1.5 gives 100 + 300 = 400, and the full-width digit reads as 2, giving 500.
    QTest::newRow("zero") << u("0") << u("100");
    QTest::newRow("empty") << QString() << u("100");
    QTest::newRow("letters") << u("abc") << u("100");
    QTest::newRow("fraction") << u("1.5") << u("400");
    QTest::newRow("full-width digit") << u("２") << u("500");
}

// Display texts go through the same conversions as the arithmetic: a quantity on the cpu line (price 200)
// next to a motherboard at 100.
void TestQuoteEditor::quantityTextsInTotals() {
    QFETCH(QString, quantity);
    QFETCH(QString, costTotal);
    SelectionState selection;
    selection.set(ComponentCategory::Zb, gbk("M"), gbk("100"), QByteArray());
    selection.set(ComponentCategory::Cpu, gbk("C"), gbk("200"), QByteArray());
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    setBox(&editor, "cpu数量", quantity);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "合计"), costTotal, 2500);
    QCOMPARE(textOf(&editor, "cpu数量"), quantity); // typed text kept as typed
}

void TestQuoteEditor::mainboardQuantityAtOnceOthersAtTick() {
    SelectionState selection;
    selection.set(ComponentCategory::Zb, gbk("M"), gbk("100"), QByteArray());
    selection.set(ComponentCategory::Cpu, gbk("C"), gbk("200"), QByteArray());
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    // 300 = 100 + 200 with both quantities at their default of 1.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "合计"), u("300"), 2500);

    setBox(&editor, "主板数量", u("3"));
    QCOMPARE(textOf(&editor, "合计"), u("500")); // no event loop in between: recalculated by the edit itself

    // The spy is created after the 主板数量 edit, so its wait catches a tick that follows the cpu
    // edits.
    QSignalSpy ticks(editor.findChild<QTimer*>(u("时钟1")), &QTimer::timeout);
    setBox(&editor, "cpu数量", u("2"));
    setBox(&editor, "cpu价格1", u("10"));
    // Edits to the cpu boxes only change the boxes; the totals keep 500 and 0 until a tick.
    QCOMPARE(textOf(&editor, "合计"), u("500"));
    QCOMPARE(textOf(&editor, "合计1"), u("0"));
    QVERIFY(ticks.wait(2000));
    // After the tick: 合计 = 3 × 100 + 2 × 200 = 700, 合计1 = 2 × 10 = 20 with no retail price on the
    // Zb line, 利润 = 20 − 700 = −680.
    QCOMPARE(textOf(&editor, "合计"), u("700"));
    QCOMPARE(textOf(&editor, "合计1"), u("20"));
    QCOMPARE(textOf(&editor, "利润"), u("-680"));
}

// 利润率 beside the profit: profit over the retail total as shown, one decimal, for the staff only.
void TestQuoteEditor::marginBesideProfit() {
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    auto* margin = child<QLineEdit>(&editor, "利润率");
    QCOMPARE(textOf(&editor, "标签利润率"), u("利润率"));
    // The margin is display-only: it can be neither typed into nor tabbed to.
    QVERIFY(margin->isReadOnly());
    QCOMPARE(margin->focusPolicy(), Qt::NoFocus);

    // Calling recalculate() directly avoids waiting for the timer; with nothing chosen the retail
    // total is 0 and the margin stays empty instead of dividing by zero.
    editor.recalculate();
    QCOMPARE(textOf(&editor, "合计1"), u("0"));
    QCOMPARE(margin->text(), QString()); // no retail total, no margin

    selection.set(ComponentCategory::Zb, gbk("华擎 B660M"), gbk("599"), gbk("三年"));
    selection.set(ComponentCategory::Cpu, gbk("i5-12400"), gbk("899"), gbk("一年"));
    // refreshFromSelection() copies the choices at once, as a tick would.
    editor.refreshFromSelection();
    setBox(&editor, "cpu数量", u("2"));
    setBox(&editor, "主板价格1", u("650"));
    setBox(&editor, "cpu价格1", u("950"));
    editor.recalculate();
    QCOMPARE(textOf(&editor, "利润"), u("153"));
    QCOMPARE(margin->text(), u("6.0%")); // 153 / 2550

    // It follows every recalculation: the motherboard quantity recalculates at once.
    setBox(&editor, "主板数量", u("3"));
    // Cost 3 × 599 + 2 × 899 = 3595, retail 3 × 650 + 2 × 950 = 3850, so profit is 255 and 255 /
    // 3850 ≈ 6.62 %, shown with one decimal as 6.6%.
    QCOMPARE(textOf(&editor, "利润"), u("255"));
    QCOMPARE(margin->text(), u("6.6%")); // 255 / 3850

    // A loss shows as a negative margin.
    setBox(&editor, "主板价格1", u("300"));
    setBox(&editor, "cpu价格1", u("800"));
    editor.recalculate();
    // Retail drops to 3 × 300 + 2 × 800 = 2500 against a cost of 3595, so profit is −1095 and
    // −1095 / 2500 gives −43.8 %.
    QCOMPARE(textOf(&editor, "利润"), u("-1095"));
    QCOMPARE(margin->text(), u("-43.8%")); // -1095 / 2500
}

void TestQuoteEditor::typedTotalsReplaced() {
    SelectionState selection;
    selection.set(ComponentCategory::Yx, gbk("S"), gbk("35"), QByteArray());
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "合计"), u("35"), 2500);
    // Values typed into the totals do not stay: the next tick writes 合计 back to 35 and 利润 to 0 −
    // 35 = −35, dropping both 9999 and "x".
    setBox(&editor, "合计", u("9999"));
    setBox(&editor, "利润", u("x"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "合计"), u("35"), 2500);
    QCOMPARE(textOf(&editor, "利润"), u("-35"));
}

// The tick rewrites only what changed, so the cursor of a box being typed in stays where it is.
void TestQuoteEditor::tickLeavesTypingAlone() {
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* box = child<QLineEdit>(&editor, "cpu价格1");
    // With focus and the cursor in mid-text, any rewrite of the box would move the cursor to the
    // end.
    box->setFocus();
    box->setText(u("1234"));
    box->setCursorPosition(2);
    QSignalSpy ticks(editor.findChild<QTimer*>(u("时钟1")), &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QCOMPARE(box->cursorPosition(), 2);
    QCOMPARE(box->text(), u("1234"));
    // The retail total counts 1234 × the default quantity 1 even though no part is chosen on the
    // cpu line.
    QCOMPARE(textOf(&editor, "合计1"), u("1234"));
}

// Each row names a typed box and the text pasted into it.
void TestQuoteEditor::tickNeverWritesTypedBoxes_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // An emoji pasted from a chat, and letters GBK has no code for: their GBK form reads back differently.
    QTest::newRow("emoji in a retail price") << u("音箱价格1") << u("99😀9");
    QTest::newRow("emoji in a quantity") << u("cpu数量") << u("2😀");
    QTest::newRow("Hangul in a retail price") << u("主板价格1") << u("한650");
    // This box recalculates as it changes: the recalculation must not write it back either.
    QTest::newRow("emoji in the motherboard quantity") << u("主板数量") << u("😀3");
}

// The tick writes the labels and totals only: a quantity or retail price box keeps whatever the user typed,
// character for character, with its cursor and its undo history.
void TestQuoteEditor::tickNeverWritesTypedBoxes() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    SelectionState selection;
    selection.set(ComponentCategory::Zb, gbk("M"), gbk("100"), QByteArray());
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* edit = editor.findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setFocus();
    // Pasting over a selection replaces the box's starting contents through the edit's own undo
    // history, unlike setText.
    edit->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), text);
    edit->setCursorPosition(1);
    // Both spies start after the paste, so they count only what the ticks do.
    QSignalSpy changes(edit, &QLineEdit::textChanged);
    QSignalSpy ticks(editor.findChild<QTimer*>(u("时钟1")), &QTimer::timeout);
    // Waits for two ticks, so the check covers more than the first recalculation after the paste.
    QVERIFY(ticks.wait(2000));
    QVERIFY(ticks.wait(2000));
    QCOMPARE(edit->text(), text);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(edit->cursorPosition(), 1);
    // QLineEdit::setText clears the undo history, so undo still being available shows the tick did
    // not set the text, not even to an equal value.
    QVERIFY(edit->isUndoAvailable());
    // The tick did run: it filled the model label from the selection.
    QCOMPARE(textOf(&editor, "主板型号"), u("M"));
}

void TestQuoteEditor::doubleClickClearsLine() {
    SelectionState selection;
    selection.set(ComponentCategory::Xk, gbk("RTX 4060"), gbk("2399"), gbk("三年"));
    selection.set(ComponentCategory::Nc, gbk("DDR5 16G"), gbk("300"), gbk("终身"));
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    setBox(&editor, "显卡数量", u("2"));
    setBox(&editor, "显卡价格1", u("2500"));
    setBox(&editor, "内存价格1", u("350"));
    // Before the clear: cost 2 × 2399 + 300 = 5098.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "合计"), u("5098"), 2500);

    // A double-click on the model label clears that line at once, without waiting for a tick, and
    // also removes the choice from the shared selection.
    QTest::mouseDClick(child(&editor, "显卡型号"), Qt::LeftButton);
    QCOMPARE(textOf(&editor, "显卡型号"), QString());
    QCOMPARE(textOf(&editor, "显卡价格"), QString());
    QCOMPARE(textOf(&editor, "显卡保修"), QString());
    QCOMPARE(textOf(&editor, "显卡价格1"), QString());
    QCOMPARE(textOf(&editor, "显卡数量"), u("2"));
    // Cost is now only the Nc line's 300, retail its 350 × default quantity 1; the kept quantity 2
    // multiplies nothing.
    QCOMPARE(textOf(&editor, "合计"), u("300"));
    QCOMPARE(textOf(&editor, "合计1"), u("350"));
    QVERIFY(selection.get(ComponentCategory::Xk).isEmpty());
    QCOMPARE(selection.get(ComponentCategory::Nc).modelText, gbk("DDR5 16G"));

    // Stays empty over the next ticks; a new choice comes back without the old retail price.
    QSignalSpy ticks(editor.findChild<QTimer*>(u("时钟1")), &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QCOMPARE(textOf(&editor, "显卡型号"), QString());
    selection.set(ComponentCategory::Xk, gbk("RX 7600"), gbk("1999"), gbk("两年"));
    // Recalculated at the tick as 2 × 1999 + 300 = 4298, using the quantity 2 kept through the
    // clear.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&editor, "显卡型号"), u("RX 7600"), 2500);
    QCOMPARE(textOf(&editor, "显卡价格1"), QString());
    QCOMPARE(textOf(&editor, "合计"), u("4298"));

    // A double-click elsewhere clears nothing.
    QTest::mouseDClick(child(&editor, "显卡价格"), Qt::LeftButton);
    QCOMPARE(textOf(&editor, "显卡型号"), u("RX 7600"));
}

void TestQuoteEditor::statusCapturedAtCreation() {
    SelectionState selection;
    SharedTexts shared;
    shared.statusTextForEditor = gbk("欢迎光临 星河电脑");
    QuoteEditorWindow editor(m_deployment, selection, shared);
    // The status text sits in the status bar's first QLabel child.
    auto* label = editor.statusBar()->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), u("欢迎光临 星河电脑"));
    shared.statusTextForEditor = gbk("改过的");
    // 1.2 s covers at least one tick of the 1 s timer, so the label holds a copy taken at
    // construction and is not re-read from the shared texts.
    QTest::qWait(1200);
    QCOMPARE(label->text(), u("欢迎光临 星河电脑"));
}

void TestQuoteEditor::openQuoteEditorKeepsOneWindow() {
    SelectionState selection;
    SharedTexts shared;
    // The slot starts with no editor open, so no earlier step may leave one behind.
    QVERIFY(!currentQuoteEditor());
    openQuoteEditor(m_deployment, selection, shared);
    // A QPointer turns null once the window is deleted, which the close check below depends on.
    QPointer<QuoteEditorWindow> editor = currentQuoteEditor();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!editor->isModal());
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    setBox(editor, "主板价格1", u("777"));
    setBox(editor, "键鼠数量", u("4"));

    // A second open reuses the existing window: typed values survive, and only one
    // QuoteEditorWindow is among the top-level widgets.
    openQuoteEditor(m_deployment, selection, shared);
    QCOMPARE(currentQuoteEditor(), editor.data());
    QCOMPARE(textOf(editor, "主板价格1"), u("777"));
    QCOMPARE(textOf(editor, "键鼠数量"), u("4"));
    int editors = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        editors += qobject_cast<QuoteEditorWindow*>(w) != nullptr;
    }
    QCOMPARE(editors, 1);

    editor->showMinimized();
    QTRY_VERIFY(editor->isMinimized());
    // Opening again also restores a minimised window.
    openQuoteEditor(m_deployment, selection, shared);
    QTRY_VERIFY(!editor->isMinimized());
    QCOMPARE(textOf(editor, "主板价格1"), u("777"));

    // Restoring brings a maximised editor back maximised, not to its normal size.
    editor->showMaximized();
    QTRY_VERIFY(editor->isMaximized());
    editor->showMinimized();
    QTRY_VERIFY(editor->isMinimized());
    openQuoteEditor(m_deployment, selection, shared);
    QTRY_VERIFY(!editor->isMinimized());
    QVERIFY(editor->isMaximized());

    // Closing discards the typed values; the next editor starts from the defaults.
    editor->close();
    // WA_DeleteOnClose deletes the window after close returns, so the pointer is polled until it
    // turns null.
    QTRY_VERIFY(editor.isNull());
    QVERIFY(!currentQuoteEditor());
    openQuoteEditor(m_deployment, selection, shared);
    QVERIFY(currentQuoteEditor());
    // A fresh editor starts with an empty retail price and quantity "1".
    QCOMPARE(textOf(currentQuoteEditor(), "主板价格1"), QString());
    QCOMPARE(textOf(currentQuoteEditor(), "键鼠数量"), u("1"));
    // Closed at the end so that no editor stays open after this slot.
    currentQuoteEditor()->close();
    QTRY_VERIFY(!currentQuoteEditor());
}

void TestQuoteEditor::valueMarks_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text"); // typed into the box, or the catalogue price of the CPU for a label
    QTest::addColumn<QString>("mark"); // a part of the tooltip; empty: no mark
    // As the rows show, 2.5 and −1 count as they read but are still marked, "1,299" counts as 1,
    // and a retail price of 800 is marked against the cost of 899 while 999 is not.
    QTest::newRow("quantity 2.5") << u("cpu数量") << u("2.5") << u("数量“2.5”按 2.5 计算");
    QTest::newRow("quantity -1") << u("cpu数量") << u("-1") << u("数量“-1”按 -1 计算");
    QTest::newRow("quantity abc") << u("cpu数量") << u("abc") << u("数量“abc”不是数字，按 0 计算");
    QTest::newRow("quantity 2") << u("cpu数量") << u("2") << QString();
    QTest::newRow("retail 1,299") << u("cpu价格1") << u("1,299") << u("零售价“1,299”按 1 计算");
    QTest::newRow("retail abc") << u("cpu价格1") << u("abc") << u("零售价“abc”不是数字，按 0 计算");
    QTest::newRow("retail below cost") << u("cpu价格1") << u("800") << u("零售价低于成本价 899");
    QTest::newRow("retail above cost") << u("cpu价格1") << u("999") << QString();
    QTest::newRow("catalogue price on request")
        << u("cpu价格") << u("价格电询") << u("价格“价格电询”不是数字，按 0 计算");
    QTest::newRow("catalogue price 1,299") << u("cpu价格") << u("1,299") << u("价格“1,299”按 1 计算");
    QTest::newRow("catalogue price 899") << u("cpu价格") << u("899") << QString();
}

// A value that counts otherwise than it looks is coloured and says in its tooltip how it is read; put right, the
// mark goes.
void TestQuoteEditor::valueMarks() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, mark);
    SelectionState selection;
    // Only the cpu价格 rows put their text into the selection as the catalogue price; the other rows
    // keep a cost of 899 and type the text into a box.
    const bool label = control == u("cpu价格");
    selection.set(ComponentCategory::Cpu, gbk("i5-14400F"), label ? toGbk(text) : gbk("899"), gbk("一年"));
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.refreshFromSelection();
    if (!label) {
        setBox(&editor, control.toUtf8().constData(), text);
    }
    QWidget* widget = editor.findChild<QWidget*>(control);
    QVERIFY(widget);
    // Labels are marked through the text colour, boxes through the background.
    const QPalette::ColorRole role = label ? QPalette::WindowText : QPalette::Base;
    const QColor markColour = label ? kMarkText : kMarkBackground;
    // Without a mark a box has no tooltip, and a label the one that shows its whole text.
    const auto unmarkedTip = [&] { return label ? labelTextTip(static_cast<QLabel*>(widget)->text()) : QString(); };
    if (mark.isEmpty()) {
        QCOMPARE(widget->toolTip(), unmarkedTip());
        QVERIFY(widget->palette().color(role) != markColour);
        return;
    }
    QVERIFY2(widget->toolTip().contains(mark), qPrintable(widget->toolTip()));
    QCOMPARE(widget->palette().color(role), markColour);
    // The other lines are left alone.
    QCOMPARE(child(&editor, "主板数量")->toolTip(), QString());

    // Correcting the value: the label gets a numeric 899 back, a quantity box gets 1, and a retail
    // box gets 999, above the cost of 899.
    if (label) {
        selection.set(ComponentCategory::Cpu, gbk("i5-14400F"), gbk("899"), gbk("一年"));
        editor.refreshFromSelection();
    } else {
        setBox(&editor, control.toUtf8().constData(), control.endsWith(u("数量")) ? u("1") : u("999"));
    }
    QCOMPARE(widget->toolTip(), unmarkedTip());
    QVERIFY(widget->palette().color(role) != markColour);
}

// The retail price typed for one board stays beside the next board chosen on that line: it is marked until it
// is typed again or the first board comes back.
void TestQuoteEditor::retailKeptFromThePreviousPartMarked() {
    SelectionState selection;
    selection.set(ComponentCategory::Zb, gbk("B760M"), gbk("899"), gbk("三年"));
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.refreshFromSelection();
    auto* retail = child<QLineEdit>(&editor, "主板价格1");
    retail->setFocus();
    // 999 is typed for B760M and is above its cost of 899, so there is no mark.
    QTest::keyClicks(retail, u("999"));
    QCOMPARE(retail->toolTip(), QString());

    // Switching to Z790 keeps 999, which was typed for another part and is below the new cost of
    // 1899; both reasons appear in one tooltip.
    selection.set(ComponentCategory::Zb, gbk("Z790"), gbk("1899"), gbk("三年"));
    editor.refreshFromSelection();
    QVERIFY2(retail->toolTip().contains(u("零售价是为上一个配件“B760M”填的")), qPrintable(retail->toolTip()));
    QVERIFY(retail->toolTip().contains(u("低于成本价 1899")));
    QCOMPARE(retail->palette().color(QPalette::Base), kMarkBackground);

    // Returning to the part the price was typed for drops the mark.
    selection.set(ComponentCategory::Zb, gbk("B760M"), gbk("899"), gbk("三年"));
    editor.refreshFromSelection();
    QCOMPARE(retail->toolTip(), QString());

    selection.set(ComponentCategory::Zb, gbk("Z790"), gbk("1899"), gbk("三年"));
    editor.refreshFromSelection();
    QVERIFY(!retail->toolTip().isEmpty());
    // Retyping claims the price for Z790; 2099 is above 1899, so no mark remains.
    retail->selectAll();
    QTest::keyClicks(retail, u("2099"));
    QCOMPARE(retail->toolTip(), QString());
}

void TestQuoteEditor::markupKey_data() {
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<QByteArray>("roundTo");
    QTest::addColumn<QString>("board"); // the board's retail price filled in from its cost of 899
    QTest::addColumn<QString>("disk");  // the disk's, from 329
    // At 10 %, 899 × 1.1 = 988.9 becomes 990 and 329 × 1.1 = 361.9 becomes 370. At 20 %, 1078.8
    // becomes 1100 and 394.8 becomes 400. Each result goes up to the next multiple of the rounding
    // step, and with 0 % and a step of 1 the cost prices stay.
    QTest::newRow("defaults: 10 %, to 10 yuan") << QByteArray("10") << QByteArray("10") << u("990") << u("370");
    QTest::newRow("20 %, to 50 yuan") << QByteArray("20") << QByteArray("50") << u("1100") << u("400");
    QTest::newRow("no markup, to the yuan") << QByteArray("0") << QByteArray("1") << u("899") << u("329");
}

// Ctrl+M fills the empty retail prices from the settings' markup; typed prices and parts without a price stay.
void TestQuoteEditor::markupKey() {
    QFETCH(QByteArray, markup);
    QFETCH(QByteArray, roundTo);
    QFETCH(QString, board);
    QFETCH(QString, disk);
    Deployment deployment = m_deployment;
    deployment.quoteMarkup = markup;
    deployment.quoteRoundTo = roundTo;
    SelectionState selection;
    selection.set(ComponentCategory::Zb, gbk("B760M"), gbk("899"), gbk("三年"));
    selection.set(ComponentCategory::Cpu, gbk("i5"), gbk("1099"), gbk("三年"));
    selection.set(ComponentCategory::Yp, gbk("SN770"), gbk("329"), gbk("五年"));
    // A non-numeric catalogue price, so Ctrl+M has no cost to compute a retail price from.
    selection.set(ComponentCategory::Nc, gbk("DDR5"), gbk("价格电询"), gbk("终身"));
    QuoteEditorWindow editor(deployment, selection, SharedTexts{});
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.refreshFromSelection();
    auto* cpuRetail = child<QLineEdit>(&editor, "cpu价格1");
    cpuRetail->setFocus();
    // Typed before Ctrl+M, so this price must survive the fill.
    QTest::keyClicks(cpuRetail, u("1199"));
    // The 标签21 header's tooltip names the shortcut.
    QVERIFY(child(&editor, "标签21")->toolTip().contains(u("Ctrl+M")));

    // The window was made active above, so the shortcut reaches the focused box.
    QTest::keyClick(cpuRetail, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(textOf(&editor, "主板价格1"), board);
    QCOMPARE(textOf(&editor, "cpu价格1"), u("1199"));
    QCOMPARE(textOf(&editor, "硬盘价格1"), disk);
    QCOMPARE(textOf(&editor, "内存价格1"), QString());
    QCOMPARE(textOf(&editor, "显卡价格1"), QString()); // no part on that line
    // The totals update at once, without a tick: retail is board + 1199 + disk, and cost is 899 +
    // 1099 + 329, with the Nc price counted as 0.
    QCOMPARE(textOf(&editor, "合计1"), QString::number(board.toInt() + 1199 + disk.toInt()));
    QCOMPARE(textOf(&editor, "利润"), QString::number(board.toInt() + disk.toInt() + 1199 - 899 - 1099 - 329));
    // The status message reports how many prices were filled: two, the board and the disk.
    QVERIFY(editor.statusBar()->currentMessage().contains(u("2")));
    // Filled prices count as typed for their parts: not marked as kept from another part.
    QCOMPARE(child(&editor, "主板价格1")->toolTip(), QString());
}

// QTEST_MAIN creates the QApplication that the widgets, clipboard and web view need, then runs
// every private slot in declaration order.
QTEST_MAIN(TestQuoteEditor)
#include "tst_quote_editor.moc"
