// Printouts as PDF: the text layer reads back exactly as printed, whichever way the PDF is made; the preview
// shows the page that is printed; PDF export keeps to the save dialog's rules.
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "pdf_tools.h"
#include "quote/output/printout_painter.h"
#include "ui/common/dialogs.h"
#include "ui/quote/printout_preview.h"
#include "ui/quote/quick_printout.h"
#include "ui/quote/quote_editor_window.h"
#include "ui/quote/quote_printing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtMath>

#include <array>
#include <functional>

using namespace velnor;
using pdftools::u8;

namespace {

enum class Output { PrintToFile, Export, PreviewPrint };

// Texts that broke the text layer: ideographs whose glyphs the window's face shares with radicals, and model
// names whose digits went missing. The capital-money characters and the category names go into the extra
// lines (init()).
void fillSampleQuote(SelectionState& selection) {
    const struct {
        ComponentCategory category;
        const char* model;
        const char* price;
        const char* warranty;
    } parts[] = {
        {ComponentCategory::Zb, "微星 B860M 主板 日版", "899", "三年"},
        {ComponentCategory::Cpu, "英特尔 酷睿 Ultra 5 245K CPU", "1599", "三年"},
        {ComponentCategory::Yp, "西部数据 SN770 1TB 硬盘 黑盘", "459", "五年"},
        {ComponentCategory::Nc, "金百达 DDR5 6000 32GB 内存", "699", "终身"},
        {ComponentCategory::Xk, "七彩虹 RTX 5070 12GB 显卡", "4599", "三年"},
        {ComponentCategory::Gq, "华硕 DRW-24D5MT 光驱", "129", "一年"},
        {ComponentCategory::Jx, "航嘉 暗夜猎手 机箱 风扇×3", "239", "一年"},
        {ComponentCategory::Dy, "长城 650W 金牌 电源", "429", "五年"},
        {ComponentCategory::Xsq, "戴尔 S2725DS 27英寸 100Hz 显示器", "1499", "三年"},
        {ComponentCategory::Js, "罗技 MK275 键鼠 无线鼠标", "149", "一年"},
        {ComponentCategory::Srq, "利民 PA120 散热器 风冷", "199", "六年"},
        {ComponentCategory::Yx, "漫步者 R1080BT 音箱 户外 高音", "289", "一年"},
    };
    for (const auto& p : parts) {
        selection.set(p.category, gbk(p.model), gbk(p.price), gbk(p.warranty));
    }
}

void setBox(QObject* window, const char* name, const QString& text) {
    window->findChild<QLineEdit*>(u8(name))->setText(text);
}

QToolButton* toolButton(QObject* window, const char* name) {
    return window->findChild<QToolButton*>(u8(name));
}

// The menu entry of a preview or PDF button for a printout.
QAction* kindAction(QToolButton* button, PrintoutKind kind) {
    const char* text = kind == PrintoutKind::Full   ? "全部（成本价和零售价）"
                       : kind == PrintoutKind::Cost ? "成本价"
                                                    : "零售价";
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == u8(text)) {
            return action;
        }
    }
    return nullptr;
}

QString printedText(const std::vector<PrintItem>& items) {
    QString all;
    for (const PrintItem& item : items) {
        all += fromGbk(item.text);
    }
    return all;
}

// The preview's page as the preview draws it, at `dpi`: its scene, rendered over the paper.
QImage previewPage(QPrintPreviewDialog& dialog, int dpi, int* pages) {
    auto* widget = dialog.findChild<QPrintPreviewWidget*>();
    if (!widget) {
        return QImage();
    }
    *pages = widget->pageCount();
    auto* view = widget->findChild<QGraphicsView*>();
    QPrinter* printer = dialog.printer();
    const QSizeF paper = printer->pageLayout().fullRectPixels(printer->resolution()).size();
    // Whole pixels as poppler counts them: a part pixel is a pixel.
    const QSizeF drawn = paper * dpi / printer->resolution();
    QImage image(QSize(qCeil(drawn.width()), qCeil(drawn.height())), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    view->scene()->render(&painter, QRectF(QPointF(0, 0), drawn), QRectF(QPointF(0, 0), paper));
    painter.end();
    return image;
}

} // namespace

Q_DECLARE_METATYPE(velnor::PrintoutKind)
Q_DECLARE_METATYPE(Output)

class TestQuotePdf : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textLayer_data();
    void textLayer();
    void previewShowsThePrintedPage();
    void quickPreviewKeyPreviewsTheQuickPrintout();
    void printoutFaceHasEveryGbkIdeograph();
    void exportKeepsToTheSaveRules();

private:
    // Makes the PDF of `kind` the way `output` does; empty when no file came out.
    QString makePdf(PrintoutKind kind, Output output);
    // The texts of the printout as the editor shows it now.
    std::vector<PrintItem> printed(PrintoutKind kind) const;

    Deployment m_deployment = deploymentDefaults();
    Dialogs::TestAnswers m_answers;
    SelectionState m_selection;
    std::unique_ptr<QuoteEditorWindow> m_editor;
    QTemporaryDir m_dir;
};

void TestQuotePdf::initTestCase() {
    for (const char* tool : {"pdftotext", "pdffonts", "pdftoppm", "pdfinfo"}) {
        QVERIFY2(!QStandardPaths::findExecutable(u8(tool)).isEmpty(), tool);
    }
    QVERIFY(m_dir.isValid());
}

void TestQuotePdf::init() {
    m_answers = Dialogs::TestAnswers{};
    Dialogs::setTestAnswers(&m_answers);
    m_selection = SelectionState{};
    fillSampleQuote(m_selection);
    m_editor = std::make_unique<QuoteEditorWindow>(m_deployment, m_selection, SharedTexts{});
    m_editor->refreshFromSelection();
    setBox(m_editor.get(), "主板价格1", u8("959"));
    setBox(m_editor.get(), "显卡价格1", u8("4899"));
    setBox(m_editor.get(), "内存数量", u8("2"));
    setBox(m_editor.get(), "编辑框1", u8("零壹贰叁肆伍陆柒捌玖拾佰仟万亿元角分整"));
    setBox(m_editor.get(), "编辑框2", u8("音鼠日金角户网风黑示高"));
    setBox(m_editor.get(), "编辑框3", u8("主板 CPU 硬盘 内存 显卡 光驱 机箱 电源 显示器 键鼠 散热器 音箱"));
    m_editor->findChild<QCheckBox*>(u8("选择框"))->setChecked(true);
    m_editor->recalculate();
}

void TestQuotePdf::cleanup() {
    m_editor.reset();
    Dialogs::setTestAnswers(nullptr);
}

std::vector<PrintItem> TestQuotePdf::printed(PrintoutKind kind) const {
    std::array<QByteArray, 5> extra;
    for (int i = 0; i < 5; ++i) {
        extra[size_t(i)] = toGbk(m_editor->findChild<QLineEdit*>(u8("编辑框%1").arg(i + 1))->text());
    }
    return printLayout(kind, m_editor->displayedSheet(), true, extra);
}

QString TestQuotePdf::makePdf(PrintoutKind kind, Output output) {
    static int serial = 0;
    const QString pdf = m_dir.filePath(QStringLiteral("out-%1.pdf").arg(++serial));
    switch (output) {
    case Output::PrintToFile: {
        m_answers.printAnswers.push_back({true, QString(), pdf});
        const char* button = kind == PrintoutKind::Full   ? "打印全部"
                             : kind == PrintoutKind::Cost ? "打印成本价"
                                                          : "打印零售价";
        m_editor->findChild<QPushButton*>(u8(button))->click();
        break;
    }
    case Output::Export:
        m_answers.savePaths.push_back(pdf);
        kindAction(toolButton(m_editor.get(), "导出PDF"), kind)->trigger();
        break;
    case Output::PreviewPrint:
        m_answers.previewAnswers.push_back([&](QPrintPreviewDialog& dialog) {
            m_answers.printAnswers.push_back({true, QString(), pdf});
            QAction* print = dialog.findChild<QAction*>(u8(kPreviewPrintAction));
            QVERIFY(print);
            print->trigger();
        });
        kindAction(toolButton(m_editor.get(), "打印预览"), kind)->trigger();
        break;
    }
    return QFile::exists(pdf) ? pdf : QString();
}

void TestQuotePdf::textLayer_data() {
    QTest::addColumn<PrintoutKind>("kind");
    QTest::addColumn<Output>("output");
    const struct {
        const char* name;
        PrintoutKind kind;
    } kinds[] = {{"full", PrintoutKind::Full}, {"cost", PrintoutKind::Cost}, {"retail", PrintoutKind::Retail}};
    const struct {
        const char* name;
        Output output;
    } outputs[] = {{"printed to a file", Output::PrintToFile},
                   {"exported", Output::Export},
                   {"printed from the preview", Output::PreviewPrint}};
    for (const auto& k : kinds) {
        for (const auto& o : outputs) {
            QTest::addRow("%s, %s", k.name, o.name) << k.kind << o.output;
        }
    }
}

// pdftotext gives back exactly the texts printed, in the order printed (white space aside, which the text
// layer does not keep as drawn), and the printout face is the only one in the file.
void TestQuotePdf::textLayer() {
    QFETCH(PrintoutKind, kind);
    QFETCH(Output, output);
    const QString texts = printedText(printed(kind));
    // The sheet holds what broke before; a fixture that lost it would prove nothing.
    for (const char* must :
         {"B860M", "RTX5070", "12GB", "S2725DS", "27英寸", "100Hz", "音", "鼠", "示", "角", "整", "显示器", "散热器"}) {
        QVERIFY2(pdftools::withoutWhiteSpace(texts).contains(u8(must)), must);
    }

    const QString pdf = makePdf(kind, output);
    QVERIFY2(!pdf.isEmpty(), "no PDF came out");
    QCOMPARE(m_answers.unexpectedDialogs, 0);
    const QString extracted = pdftools::text(pdf);
    QVERIFY2(pdftools::radicalsIn(extracted).isEmpty(), qPrintable(pdftools::radicalsIn(extracted)));
    QCOMPARE(pdftools::withoutWhiteSpace(extracted), pdftools::withoutWhiteSpace(texts));

    const std::vector<pdftools::Font> fonts = pdftools::fonts(pdf);
    QVERIFY(!fonts.empty());
    for (const pdftools::Font& font : fonts) {
        QVERIFY2(font.name == u8("WenQuanYiMicroHei") && font.embedded && font.hasToUnicode, qPrintable(font.name));
    }
}

// The preview shows one page, and that page is the PDF of the same printout as poppler draws it.
void TestQuotePdf::previewShowsThePrintedPage() {
    constexpr int kDpi = 100;
    QImage preview;
    int pages = 0;
    m_answers.previewAnswers.push_back(
        [&](QPrintPreviewDialog& dialog) { preview = previewPage(dialog, kDpi, &pages); });
    kindAction(toolButton(m_editor.get(), "打印预览"), PrintoutKind::Full)->trigger();
    QCOMPARE(pages, 1);
    QVERIFY(!preview.isNull());

    const QString pdf = makePdf(PrintoutKind::Full, Output::PrintToFile);
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pdftools::pageCount(pdf), 1);
    const QImage printed = pdftools::pageImage(pdf, 1, kDpi);
    const pdftools::InkComparison same = pdftools::compareInk(preview, printed, 1);
    QVERIFY2(same.sameSize, qPrintable(u8("preview %1x%2, PDF %3x%4")
                                           .arg(preview.width())
                                           .arg(preview.height())
                                           .arg(printed.width())
                                           .arg(printed.height())));
    QVERIFY2(same.inkA > 5000, qPrintable(same.describe())); // a page of text, not a blank one
    QVERIFY2(same.unmatchedShareA() < 0.01 && same.unmatchedShareB() < 0.01, qPrintable(same.describe()));
    QVERIFY2(qAbs(same.inkA - same.inkB) < same.inkA / 5, qPrintable(same.describe()));

    // The comparison tells pages apart: the cost printout is not the full one.
    const pdftools::InkComparison other = pdftools::compareInk(
        preview, pdftools::pageImage(makePdf(PrintoutKind::Cost, Output::PrintToFile), 1, kDpi), 1);
    QVERIFY2(other.unmatchedShareA() > 0.05 || other.unmatchedShareB() > 0.05, qPrintable(other.describe()));
}

// Ctrl+F2 previews the printout of the quick print key, and printing from it prints that printout.
void TestQuotePdf::quickPreviewKeyPreviewsTheQuickPrintout() {
    m_editor->show();
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    const QString pdf = m_dir.filePath(u8("quick.pdf"));
    bool previewed = false;
    m_answers.previewAnswers.push_back([&](QPrintPreviewDialog& dialog) {
        previewed = true;
        m_answers.printAnswers.push_back({true, QString(), pdf});
        dialog.findChild<QAction*>(u8(kPreviewPrintAction))->trigger();
    });
    auto* retail = m_editor->findChild<QLineEdit*>(u8("主板价格1"));
    retail->setFocus();
    QTest::keySequence(retail, QKeySequence(u8("Ctrl+F2")));
    QTRY_VERIFY(previewed);
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(pdftools::withoutWhiteSpace(pdftools::text(pdf)),
             pdftools::withoutWhiteSpace(printedText(printed(kQuickPrintout))));
    QVERIFY(toolButton(m_editor.get(), "打印预览")
                ->toolTip()
                .contains(QKeySequence(u8("Ctrl+F2")).toString(QKeySequence::NativeText)));
}

// Every ideograph GBK can hold has a glyph in the printout face, so no text falls back to another face
// (fontconfig would pick the window's, which brings the broken text layer back).
void TestQuotePdf::printoutFaceHasEveryGbkIdeograph() {
    const QFont font = quotePrintFont();
    QCOMPARE(QFontInfo(font).family(), u8(kPrintoutFace));
    // The face itself: QFontMetrics::inFont would count the faces that stand in for it.
    const QRawFont face = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    QCOMPARE(face.familyName(), u8(kPrintoutFace));
    QString missing;
    int ideographs = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const QString text = fromGbk(QByteArray(1, char(lead)) + char(trail));
            if (text.size() != 1 || text[0].script() != QChar::Script_Han ||
                text[0].category() != QChar::Letter_Other) {
                continue;
            }
            ++ideographs;
            if (!face.supportsCharacter(text[0])) {
                missing += text;
            }
        }
    }
    QVERIFY2(ideographs > 20000, qPrintable(QString::number(ideographs)));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.left(200)));
}

// 导出PDF replaces a file only when the user agrees, and a failed write leaves the old file whole.
void TestQuotePdf::exportKeepsToTheSaveRules() {
    const QString pdf = m_dir.filePath(u8("报价.pdf"));
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old quote");
    old.close();

    // Declined, then cancelled: nothing written.
    m_answers.savePaths = {pdf, std::nullopt};
    m_answers.replaceAnswers = {false};
    toolButton(m_editor.get(), "导出PDF")->click();
    QCOMPARE(m_answers.replaceQuestions.size(), size_t(1));
    QFile check(pdf);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("old quote"));
    check.close();
    QCOMPARE(m_answers.saveRequests.back().defaultSuffix, u8("pdf"));

    // The name without extension gets .pdf; agreeing replaces the file with the whole PDF.
    m_answers.savePaths = {m_dir.filePath(u8("报价"))};
    m_answers.replaceAnswers = {true};
    toolButton(m_editor.get(), "导出PDF")->click();
    QVERIFY(check.open(QIODevice::ReadOnly));
    const QByteArray written = check.readAll();
    check.close();
    QVERIFY(written.startsWith("%PDF-"));
    QVERIFY(written.trimmed().endsWith("%%EOF"));
    QCOMPARE(pdftools::pageCount(pdf), 1);

    // A file that cannot be replaced (read-only): the message, and the file as it was.
    const QString lockedDir = m_dir.filePath(u8("locked"));
    QVERIFY(QDir().mkpath(lockedDir));
    const QString lockedPdf = lockedDir + u8("/报价.pdf");
    QFile lockedOld(lockedPdf);
    QVERIFY(lockedOld.open(QIODevice::WriteOnly));
    lockedOld.write("kept");
    lockedOld.close();
    QVERIFY(lockedOld.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    m_answers.savePaths = {lockedPdf};
    m_answers.messages.clear();
    toolButton(m_editor.get(), "导出PDF")->click();
    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].text, u8("文件保存失败,请检查是否对目标磁盘的写权限!"));
    QVERIFY(lockedOld.open(QIODevice::ReadOnly));
    QCOMPARE(lockedOld.readAll(), QByteArray("kept"));
}

QTEST_MAIN(TestQuotePdf)
#include "tst_quote_pdf.moc"
