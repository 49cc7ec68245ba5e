// One quote in both windows of the program as main() builds it, against the demo services: what the main window
// drops leaves the editor's lines too, and every document the editor gives out adds up over its own lines.
#include "program_harness.h"

#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/gbk.h"
#include "ui/common/dialogs.h"
#include "ui/common/gbk_label.h"
#include "ui/main/choice_list_view.h"
#include "ui/quote/quote_printing.h"

#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>

using namespace velnor;

namespace {

constexpr int kLoadTimeoutMs = 15000;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Keeps what a printout writes.
class PrintLog : public QuoteTextSink {
public:
    explicit PrintLog(std::shared_ptr<QByteArrayList> texts) : m_texts(std::move(texts)) {}
    bool beginJob(QWidget*) override { return true; }
    void writeText(int, int, const QByteArray& text) override { m_texts->append(text); }
    void endJob() override {}

private:
    std::shared_ptr<QByteArrayList> m_texts;
};

QuoteEditorWindow* openEditor(ProgramUnderTest& program) {
    QTest::keyClick(program.window(), Qt::Key_E, Qt::ControlModifier);
    if (!QTest::qWaitFor([] { return currentQuoteEditor() != nullptr; })) {
        return nullptr;
    }
    return currentQuoteEditor();
}

// Until the editor's timer has ticked once more.
bool nextTick(QuoteEditorWindow* editor) {
    QSignalSpy ticks(editor->findChild<QTimer*>(u("时钟1")), &QTimer::timeout);
    return ticks.wait(3000);
}

QString editorText(QuoteEditorWindow* editor, const QString& name) {
    if (auto* box = editor->findChild<QLineEdit*>(name)) {
        return box->text();
    }
    if (auto* label = editor->findChild<QLabel*>(name)) {
        return label->text();
    }
    return u("<no control ") + name + u(">");
}

// Chooses `row` of `list` and waits for the load it starts.
bool chooseAndWait(ChoiceListView* list, int row) {
    return list->chooseRow(row) && QTest::qWaitFor([list] { return list->isEnabled(); }, kLoadTimeoutMs);
}

// A platform, then the first board of the first board brand that has one there, and the platform's first CPU.
bool chooseBoardAndCpu(ProgramUnderTest& program, int platformRow) {
    auto* platforms = program.find<ChoiceListView>(u("平台列表框"));
    auto* boardBrands = program.find<ChoiceListView>(u("主板品牌列表框"));
    auto* boards = program.find<ChoiceListView>(u("主板列表框"));
    auto* cpus = program.find<ChoiceListView>(u("cpu列表框"));
    if (!chooseAndWait(platforms, platformRow) || cpus->rowCount() == 0) {
        return false;
    }
    for (int r = 0; r < boardBrands->rowCount() && boards->rowCount() == 0; ++r) {
        if (!chooseAndWait(boardBrands, r)) {
            return false;
        }
    }
    return boards->chooseRow(0) && cpus->chooseRow(0);
}

} // namespace

class TestProgramQuote : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void platformChangeLeavesTheQuote_data();
    void platformChangeLeavesTheQuote();
    void documentsAddUpRightAfterTyping_data();
    void documentsAddUpRightAfterTyping();
};

void TestProgramQuote::initTestCase() {
    initCatalogueLibrary();
}

void TestProgramQuote::cleanup() {
    Dialogs::setTestAnswers(nullptr);
}

void TestProgramQuote::platformChangeLeavesTheQuote_data() {
    QTest::addColumn<bool>("editorOpenBefore");
    QTest::newRow("editor open meanwhile") << true;
    QTest::newRow("editor opened afterwards") << false;
}

// A board and CPU of one platform, a graphics card, then another platform: the board and CPU leave the main
// window's rows and the quote alike, and the editor's total agrees with the main window's again.
void TestProgramQuote::platformChangeLeavesTheQuote() {
    QFETCH(bool, editorOpenBefore);
    ProgramUnderTest program(deploymentDefaults());
    QVERIFY(program.started());
    QVERIFY(program.find<ChoiceListView>(u("平台列表框"))->rowCount() >= 2);
    QVERIFY(chooseBoardAndCpu(program, 0));
    auto* cardBrands = program.find<ChoiceListView>(u(categoryInfo(ComponentCategory::Xk).brandList));
    auto* cards = program.find<ChoiceListView>(u(categoryInfo(ComponentCategory::Xk).modelList));
    QVERIFY(chooseAndWait(cardBrands, 0));
    QVERIFY(cards->chooseRow(0));
    const SelectionState& selection = program.state().selection;
    QVERIFY(!selection.get(ComponentCategory::Zb).isEmpty());
    QVERIFY(!selection.get(ComponentCategory::Cpu).isEmpty());
    const PartChoice card = selection.get(ComponentCategory::Xk);
    QVERIFY(!card.isEmpty());

    QuoteEditorWindow* editor = nullptr;
    if (editorOpenBefore) {
        editor = openEditor(program);
        QVERIFY(editor);
        QVERIFY(nextTick(editor));
        QCOMPARE(toGbk(editorText(editor, u("主板型号"))), selection.get(ComponentCategory::Zb).modelText);
    }

    QVERIFY(chooseAndWait(program.find<ChoiceListView>(u("平台列表框")), 1));
    for (const char* name : {"主板型号", "主板价格", "主板保修", "cpu型号", "cpu价格", "cpu保修"}) {
        QVERIFY2(program.find<QLabel>(u(name))->text().isEmpty(), name);
    }
    QVERIFY(selection.get(ComponentCategory::Zb).isEmpty());
    QVERIFY(selection.get(ComponentCategory::Cpu).isEmpty());
    QCOMPARE(selection.get(ComponentCategory::Xk), card);
    const QString mainTotal = program.find<QLineEdit>(u("合计"))->text();
    QCOMPARE(toGbk(mainTotal), NumberToText(TextToNumber(card.priceText)));

    if (!editorOpenBefore) {
        editor = openEditor(program);
        QVERIFY(editor);
    }
    QVERIFY(nextTick(editor));
    for (const char* name : {"主板型号", "主板价格", "主板保修", "cpu型号", "cpu价格", "cpu保修"}) {
        QVERIFY2(editorText(editor, u(name)).isEmpty(), name);
    }
    QCOMPARE(toGbk(editorText(editor, u("显卡型号"))), card.modelText);
    QCOMPARE(editorText(editor, u("合计")), mainTotal);
}

void TestProgramQuote::documentsAddUpRightAfterTyping_data() {
    QTest::addColumn<QString>("action"); // the button clicked
    QTest::addColumn<QString>("box");    // typed into just before
    QTest::addColumn<QString>("typed");
    const char* actions[] = {"复制成本清单", "复制零售清单", "保存全部",   "保存成本清单",
                             "保存零售清单", "打印全部",     "打印成本价", "打印零售价"};
    // Boxes that recalculate only at the tick: a quantity, a retail price, the last line's quantity.
    const struct {
        const char* box;
        const char* typed;
    } boxes[] = {{"cpu数量", "3"}, {"主板价格1", "700"}, {"音箱数量", "2"}};
    for (const char* action : actions) {
        for (const auto& b : boxes) {
            QTest::addRow("%s after %s", action, b.box) << u(action) << u(b.box) << u(b.typed);
        }
    }
}

// Typed, then at once a copy, save or print: the document's totals are those of its own lines.
void TestProgramQuote::documentsAddUpRightAfterTyping() {
    QFETCH(QString, action);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    ProgramUnderTest program(deploymentDefaults());
    QVERIFY(program.started());
    // The quote: category, cost, quantity, retail price.
    struct Line {
        ComponentCategory category;
        double cost;
        double quantity;
        double retail;
    };
    std::vector<Line> lines{{ComponentCategory::Zb, 599, 1, 650},
                            {ComponentCategory::Cpu, 899, 1, 950},
                            {ComponentCategory::Yp, 399, 1, 450},
                            {ComponentCategory::Yx, 99, 1, 120}};
    for (const Line& l : lines) {
        program.state().selection.set(l.category, gbk("型号") + categoryInfo(l.category).code, NumberToText(l.cost),
                                      gbk("一年"));
    }
    QuoteEditorWindow* editor = openEditor(program);
    QVERIFY(editor);
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    for (const Line& l : lines) {
        editor->findChild<QLineEdit*>(u(categoryInfo(l.category).retailBox))->setText(fromGbk(NumberToText(l.retail)));
    }
    QVERIFY(nextTick(editor));
    QCOMPARE(editorText(editor, u("合计1")), u("2170"));

    // What the quote is once the typing is counted.
    for (Line& l : lines) {
        if (box == u(categoryInfo(l.category).quantityBox)) {
            l.quantity = typed.toDouble();
        } else if (box == u(categoryInfo(l.category).retailBox)) {
            l.retail = typed.toDouble();
        }
    }
    double cost = 0;
    double retail = 0;
    for (const Line& l : lines) {
        cost += l.quantity * l.cost;
        retail += l.quantity * l.retail;
    }
    const QByteArray costTotal = NumberToText(cost);
    const QByteArray retailTotal = NumberToText(retail);
    const QByteArray profit = NumberToText(retail - cost);

    Dialogs::TestAnswers answers;
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    answers.savePaths.push_back(path);
    Dialogs::setTestAnswers(&answers);
    auto printed = std::make_shared<QByteArrayList>();
    editor->setPrintSink(std::make_unique<PrintLog>(printed));
    auto* typedInto = editor->findChild<QLineEdit*>(box);
    QVERIFY(typedInto);
    typedInto->setFocus();
    typedInto->selectAll();
    QTest::keyClicks(typedInto, typed);
    // No event is handled in between: the timer cannot tick.
    editor->findChild<QPushButton*>(action)->click();

    QByteArray document;
    if (action.startsWith(u("复制"))) {
        document = toGbk(QGuiApplication::clipboard()->text());
    } else if (action.startsWith(u("保存"))) {
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        document = saved.readAll();
    } else {
        document = printed->join('\n');
    }
    const std::map<QString, QByteArrayList> totalLines{
        {u("复制成本清单"), {gbk("以上清单总价：") + costTotal}},
        {u("复制零售清单"), {gbk("以上清单总价：") + retailTotal}},
        {u("保存全部"),
         {gbk("以上成本价格合计（报价不含税）：￥") + costTotal + "\r\n",
          gbk("以上零售价格合计（报价不含税）：￥") + retailTotal + "\r\n",
          gbk("以上的配件利润是（报价不含税）：￥") + profit + "\r\n"}},
        {u("保存成本清单"), {gbk("以上价格合计：￥") + costTotal + gbk("该报价不含税")}},
        {u("保存零售清单"), {gbk("以上价格合计：￥") + retailTotal + gbk("该报价不含税")}},
        {u("打印全部"),
         {gbk("成本价合计(不含税)：￥") + costTotal, gbk("零售价合计(不含税)：￥") + retailTotal,
          gbk("以上的利润(不含税)：￥") + profit}},
        {u("打印成本价"), {gbk("以上价格合计：￥") + costTotal + gbk("（该报价不含税）")}},
        {u("打印零售价"), {gbk("以上价格合计：￥") + retailTotal + gbk("（该报价不含税）")}},
    };
    for (const QByteArray& line : totalLines.at(action)) {
        QVERIFY2(document.contains(line), qPrintable(fromGbk(line) + u(" not in:\n") + fromGbk(document)));
    }
    // The editor shows what it gave out.
    QCOMPARE(toGbk(editorText(editor, u("合计"))), costTotal);
    QCOMPARE(toGbk(editorText(editor, u("合计1"))), retailTotal);
}

VELNOR_PROGRAM_TEST_MAIN(TestProgramQuote)
#include "tst_program_quote.moc"
