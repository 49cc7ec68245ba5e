// Printing through a real CUPS queue (the test's own scheduler, see cups-queue.sh): the printout arrives with
// the job name and copies asked for and the right text, and a queue that cannot print says so.
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "pdf_tools.h"
#include "ui/common/dialogs.h"
#include "ui/quote/quote_editor_window.h"
#include "ui/quote/quote_printing.h"

#include <cups/cups.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <array>

using namespace velnor;
using pdftools::u8;

namespace {

// The scheduler's folder, from the state file the fixture wrote.
QString queueFolder() {
    QFile state(qEnvironmentVariable("VELNOR_CUPS_STATE"));
    if (!state.open(QIODevice::ReadOnly)) {
        return QString();
    }
    for (const QByteArray& line : state.readAll().split('\n')) {
        if (line.startsWith("dir=")) {
            return QString::fromLocal8Bit(line.mid(4));
        }
    }
    return QString();
}

struct Job {
    int state = 0;
    QString name;
    int copies = 0;
};

// The job as the scheduler keeps it.
Job jobOf(int id) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-name", "copies"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    Job job;
    if (!answer) {
        return job;
    }
    if (ipp_attribute_t* a = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM)) {
        job.state = ippGetInteger(a, 0);
    }
    if (ipp_attribute_t* a = ippFindAttribute(answer, "job-name", IPP_TAG_NAME)) {
        job.name = QString::fromUtf8(ippGetString(a, 0, nullptr));
    }
    if (ipp_attribute_t* a = ippFindAttribute(answer, "copies", IPP_TAG_INTEGER)) {
        job.copies = ippGetInteger(a, 0);
    }
    ippDelete(answer);
    return job;
}

QStringList printedFiles(const QString& folder) {
    return QDir(folder + u8("/pdf")).entryList({u8("*.pdf")}, QDir::Files, QDir::Name);
}

int lpadmin(const QStringList& arguments) {
    QProcess tool;
    tool.start(u8("/usr/sbin/lpadmin"), arguments);
    return tool.waitForFinished(30000) ? tool.exitCode() : -1;
}

} // namespace

Q_DECLARE_METATYPE(velnor::PrintoutKind)

class TestQuotePrintQueue : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void printsThroughTheQueue_data();
    void printsThroughTheQueue();
    void queueThatCannotPrintSaysWhy_data();
    void queueThatCannotPrintSaysWhy();

private:
    Deployment m_deployment = deploymentDefaults();
    Dialogs::TestAnswers m_answers;
    SelectionState m_selection;
    std::unique_ptr<QuoteEditorWindow> m_editor;
    QString m_folder;
};

void TestQuotePrintQueue::initTestCase() {
    m_folder = queueFolder();
    QVERIFY2(QFileInfo(m_folder + u8("/pdf")).isDir(), "the print queue fixture is not running");
    QVERIFY(qEnvironmentVariable("CUPS_SERVER").startsWith(u8("127.0.0.1:")));
    // The program finds the queues through the client library, on the test's scheduler only.
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    QVERIFY2(printers.contains(u8("velnor_pdf")), qPrintable(printers.join(u8(", "))));
}

void TestQuotePrintQueue::init() {
    m_answers = Dialogs::TestAnswers{};
    Dialogs::setTestAnswers(&m_answers);
    m_selection = SelectionState{};
    m_selection.set(ComponentCategory::Zb, gbk("微星 B860M 主板"), gbk("899"), gbk("三年"));
    m_selection.set(ComponentCategory::Xk, gbk("七彩虹 RTX 5070 12GB"), gbk("4599"), gbk("三年"));
    m_selection.set(ComponentCategory::Xsq, gbk("戴尔 S2725DS 27英寸 100Hz"), gbk("1499"), gbk("三年"));
    m_selection.set(ComponentCategory::Js, gbk("罗技 键鼠 无线鼠标"), gbk("149"), gbk("一年"));
    m_selection.set(ComponentCategory::Yx, gbk("漫步者 音箱 高音"), gbk("289"), gbk("一年"));
    m_editor = std::make_unique<QuoteEditorWindow>(m_deployment, m_selection, SharedTexts{});
    m_editor->refreshFromSelection();
    m_editor->findChild<QLineEdit*>(u8("主板价格1"))->setText(u8("959"));
    m_editor->findChild<QLineEdit*>(u8("编辑框3"))->setText(u8("零壹贰叁肆伍陆柒捌玖拾佰仟万亿元角分整"));
    m_editor->findChild<QCheckBox*>(u8("选择框"))->setChecked(true);
    m_editor->recalculate();
}

void TestQuotePrintQueue::cleanup() {
    m_editor.reset();
    Dialogs::setTestAnswers(nullptr);
}

void TestQuotePrintQueue::printsThroughTheQueue_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<PrintoutKind>("kind");
    QTest::addColumn<int>("copies");
    QTest::newRow("full, one copy") << u8("打印全部") << PrintoutKind::Full << 1;
    QTest::newRow("cost, two copies") << u8("打印成本价") << PrintoutKind::Cost << 2;
    QTest::newRow("retail, three copies") << u8("打印零售价") << PrintoutKind::Retail << 3;
}

// The job reaches the queue under the job name with the copies chosen; cups-pdf prints it (one page per copy,
// each the page sent), and the document the queue received reads back as printed, in the printout face.
void TestQuotePrintQueue::printsThroughTheQueue() {
    QFETCH(QString, button);
    QFETCH(PrintoutKind, kind);
    QFETCH(int, copies);
    const QStringList before = printedFiles(m_folder);
    m_answers.printAnswers.push_back({true, u8("velnor_pdf"), QString(), copies});
    QSignalSpy finished(m_editor->quotePrinter(), &QuotePrinter::queueJobFinished);
    m_editor->findChild<QPushButton*>(button)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished[0][0].toString(), u8("velnor_pdf"));
    QCOMPARE(finished[0][2].toString(), QString()); // no failure
    const int jobId = finished[0][1].toInt();
    QVERIFY(jobId > 0);
    QVERIFY(m_answers.messages.empty());

    Job job;
    QTRY_VERIFY_WITH_TIMEOUT((job = jobOf(jobId)).state >= IPP_JSTATE_CANCELED, 120000);
    QCOMPARE(job.state, int(IPP_JSTATE_COMPLETED));
    QCOMPARE(job.name, u8("未命名打印作业"));
    QCOMPARE(job.copies, copies);

    // The document as the program sent it: the printout's texts, in the printout face.
    const QString sent = m_folder + QStringLiteral("/spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
    std::array<QByteArray, 5> extra;
    for (int i = 0; i < 5; ++i) {
        extra[size_t(i)] = toGbk(m_editor->findChild<QLineEdit*>(u8("编辑框%1").arg(i + 1))->text());
    }
    QString texts;
    for (const PrintItem& item : printLayout(kind, m_editor->displayedSheet(), true, extra)) {
        texts += fromGbk(item.text);
    }
    QCOMPARE(pdftools::withoutWhiteSpace(pdftools::text(sent)), pdftools::withoutWhiteSpace(texts));
    for (const pdftools::Font& font : pdftools::fonts(sent)) {
        QCOMPARE(font.name, u8("WenQuanYiMicroHei"));
    }
    QCOMPARE(pdftools::pageCount(sent), 1);

    // What the queue printed: a new file named after the job, a page per copy, each the page sent.
    QStringList after = printedFiles(m_folder);
    for (const QString& old : before) {
        after.removeAll(old);
    }
    QCOMPARE(after.size(), 1);
    QVERIFY2(after[0].startsWith(QStringLiteral("job_%1-").arg(jobId)), qPrintable(after[0]));
    const QString printed = m_folder + u8("/pdf/") + after[0];
    QCOMPARE(pdftools::pageCount(printed), copies);
    // Ghostscript redraws the glyphs (as Type 3 fonts without text, so the printed PDF's own text is not
    // searchable on this system whoever prints to cups-pdf); their edges differ by a pixel here and there.
    const QImage original = pdftools::pageImage(sent, 1, 100);
    for (int page = 1; page <= copies; ++page) {
        const pdftools::InkComparison same = pdftools::compareInk(pdftools::pageImage(printed, page, 100), original, 2);
        QVERIFY2(same.sameSize && same.inkB > 2000, qPrintable(same.describe()));
        QVERIFY2(same.unmatchedShareA() < 0.02 && same.unmatchedShareB() < 0.02, qPrintable(same.describe()));
    }
}

void TestQuotePrintQueue::queueThatCannotPrintSaysWhy_data() {
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refuses jobs") << u8("velnor_rejecting") << u8("打印机不接受新的打印作业：缺纸，暂停收单");
    QTest::newRow("stopped") << u8("velnor_stopped") << u8("打印机已暂停：卡纸，等人处理");
    QTest::newRow("vanished while the dialog was open")
        << u8("velnor_doomed") << u8("打印机已不存在，可能已被删除或改名");
}

// The salesperson is told which printer did not print and why; nothing is printed and nothing waits in a
// queue to come out later.
void TestQuotePrintQueue::queueThatCannotPrintSaysWhy() {
    QFETCH(QString, printer);
    QFETCH(QString, reason);
    Dialogs::PrintAnswer answer{true, printer, QString(), 1};
    if (printer == u8("velnor_doomed")) {
        QCOMPARE(
            lpadmin({u8("-p"), printer, u8("-v"), u8("cups-pdf:/"), u8("-P"), m_folder + u8("/queue.ppd"), u8("-E")}),
            0);
        answer.meanwhile = [printer] { lpadmin({u8("-x"), printer}); };
    }
    const QStringList before = printedFiles(m_folder);
    m_answers.printAnswers.push_back(answer);
    QSignalSpy finished(m_editor->quotePrinter(), &QuotePrinter::queueJobFinished);
    m_editor->findChild<QPushButton*>(u8("打印零售价"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished[0][0].toString(), printer);
    QCOMPARE(finished[0][2].toString(), reason);

    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].title, u8("打印失败"));
    QCOMPARE(m_answers.messages[0].text, u8("报价没有打印出来。\n打印机：%1\n原因：%2").arg(printer, reason));

    // Nothing came out, and the stopped queue holds no job to print once it is started again.
    QTest::qWait(2000);
    QCOMPARE(printedFiles(m_folder), before);
    cups_job_t* jobs = nullptr;
    const int waiting = cupsGetJobs(&jobs, printer.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(waiting, jobs);
    QCOMPARE(qMax(waiting, 0), 0);
}

QTEST_MAIN(TestQuotePrintQueue)
#include "tst_quote_print_queue.moc"
