// The quote book in the program as main() builds it, against the catalogue tests' own server: Ctrl+B, Ctrl+N,
// Ctrl+O and Ctrl+R in the windows, a quote found again by phone and opened back into both windows, a quote
// reopened after the catalogue moved on, revisions, and the working quote offered back after the program was
// killed (a child process: this test program with --typist).
#include "program_harness.h"

#include "../book/child_process.h"
#include "../catalogue/local_server.h"
#include "book/quote_book.h"
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "ui/book/quote_book_window.h"
#include "ui/book/save_to_book_dialog.h"
#include "ui/common/dialogs.h"
#include "ui/common/gbk_label.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/quote_book_link.h"
#include "ui/quote/quote_keys.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace velnor;

namespace {

constexpr int kLoadTimeoutMs = 15000;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray g(const char* utf8) {
    return toGbk(u(utf8));
}

Deployment catalogueDeployment() {
    Deployment d = deploymentDefaults();
    d.dbHost = "127.0.0.1";
    d.dbPort = qgetenv("CATALOGUE_DB_PORT");
    d.dbAccount = qgetenv("CATALOGUE_DB_ACCOUNT");
    d.dbPassword = qgetenv("CATALOGUE_DB_PASSWORD");
    // No pictures: nothing listens there.
    d.pictureServer = "http://127.0.0.1:1";
    d.quotesCounter = "T1";
    return d;
}

ChoiceListView* list(ProgramUnderTest& program, const char* name) {
    return program.find<ChoiceListView>(u(name));
}

// Chooses the row whose cell `column` reads `text` and waits for the load it starts.
bool chooseText(ChoiceListView* view, int column, const QByteArray& text) {
    if (!QTest::qWaitFor([view] { return view->isEnabled() && view->rowCount() > 0; }, kLoadTimeoutMs)) {
        return false;
    }
    for (int r = 0; r < view->rowCount(); ++r) {
        if (view->rowText(r, column) == text) {
            view->chooseRow(r);
            return QTest::qWaitFor([view] { return view->isEnabled(); }, kLoadTimeoutMs);
        }
    }
    qWarning("no row %s", text.constData());
    return false;
}

bool chooseModel(ProgramUnderTest& program, ComponentCategory category, const char* brand, const char* model) {
    const CategoryInfo& info = categoryInfo(category);
    if (brand != nullptr && !chooseText(list(program, info.brandList), 0, g(brand))) {
        return false;
    }
    return chooseText(list(program, info.modelList), 1, g(model));
}

// AM5, the TUF B650 board, the 锐龙 5 7600, and a 酷鱼 2TB disk.
bool chooseParts(ProgramUnderTest& program) {
    return chooseText(list(program, "平台列表框"), 0, g("AM5")) &&
           chooseModel(program, ComponentCategory::Zb, "华硕", "TUF B650") &&
           chooseModel(program, ComponentCategory::Cpu, nullptr, "锐龙 5 7600") &&
           chooseModel(program, ComponentCategory::Yp, "希捷", "酷鱼 2TB");
}

QuoteEditorWindow* openEditor(ProgramUnderTest& program) {
    QTest::keyClick(program.window(), Qt::Key_E, Qt::ControlModifier);
    (void)QTest::qWaitFor([] { return currentQuoteEditor() != nullptr; });
    return currentQuoteEditor();
}

QLineEdit* editorBox(QuoteEditorWindow* editor, const char* name) {
    return editor->findChild<QLineEdit*>(u(name));
}

QString editorLabel(QuoteEditorWindow* editor, const char* name) {
    auto* label = editor->findChild<QLabel*>(u(name));
    return label != nullptr ? label->text() : u("<none>");
}

bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

QString bookNotice(ProgramUnderTest& program) {
    auto* label = program.find<QLabel>(u("报价簿状态"));
    return label->isVisible() ? label->text() : QString();
}

// Ctrl+B in `window`, the dialog filled and saved; the number given, empty when the save failed.
QByteArray saveWithKey(QWidget* window, const QString& customer, const QString& phone) {
    QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
    SaveToBookDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&dialog] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<SaveToBookDialog*>(w); d != nullptr && d->isVisible()) {
                dialog = d;
            }
        }
        return dialog != nullptr;
    });
    if (dialog == nullptr) {
        return {};
    }
    if (!customer.isNull()) {
        dialog->findChild<QLineEdit*>(u("客户框"))->setText(customer);
    }
    if (!phone.isNull()) {
        dialog->findChild<QLineEdit*>(u("电话框"))->setText(phone);
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(u("存入")), Qt::LeftButton);
    const QByteArray number = dialog->outcome() && dialog->outcome()->saved ? dialog->outcome()->number : QByteArray();
    dialog->close();
    return number;
}

bool waitOpened(ProgramUnderTest& program, const std::function<void()>& action) {
    QSignalSpy opened(program.window()->quoteBookLink(), &QuoteBookLink::quoteOpened);
    action();
    return opened.count() > 0 || opened.wait(kLoadTimeoutMs * 2);
}

// The lines of the working quote as the windows hold them: model, cost price, quantity, retail price.
QStringList linesOf(ProgramUnderTest& program) {
    QStringList lines;
    const WorkingQuote quote = program.window()->quoteBookLink()->currentQuote();
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = quote.lines[size_t(categoryIndex(c))];
        if (!line.isEmpty()) {
            lines << fromGbk(line.model + " | " + line.costPrice + " | " + line.quantity + " | " + line.retailPrice +
                             " | " + line.brand + " | " + line.platform);
        }
    }
    return lines;
}

} // namespace

class TestProgramBook : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bookOpensOnlyAfterFirstPaint();
    void saveNewFindOpen();
    void secondSaveKeepsNumberOrRevises_data();
    void secondSaveKeepsNumberOrRevises();
    void newQuoteKey_data();
    void newQuoteKey();
    void reviseFromBook_data();
    void reviseFromBook();
    void reopenAfterCatalogueChanged();
    void saveFailureShowsInStatusBar();
    void workingQuoteOfferedAfterKill_data();
    void workingQuoteOfferedAfterKill();
    void nextChoiceDiscardsOffer();
    void sharedBookAwayShownBesideTheNotices();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    Dialogs::TestAnswers m_answers;
};

void TestProgramBook::init() {
    if (qEnvironmentVariableIsEmpty("CATALOGUE_DB_PORT")) {
        QSKIP("needs the catalogue tests' server (CTest fixture catalogue_db)");
    }
    m_home = std::make_unique<QTemporaryDir>();
    m_answers = {};
    Dialogs::setTestAnswers(&m_answers);
}

void TestProgramBook::bookOpensOnlyAfterFirstPaint() {
    const QString file = m_home->filePath(u("velnor/quotes.sqlite"));
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    // Nothing of the book is touched while the window is being built and shown.
    QVERIFY(!program.state().book->isOpen());
    QVERIFY(!program.state().book->isOpening());
    QVERIFY(!QFile::exists(file));
    QVERIFY(program.started());
    QTRY_VERIFY_WITH_TIMEOUT(program.state().book->isOpen(), kLoadTimeoutMs);
    QVERIFY(QFile::exists(file));
    QCOMPARE(program.state().book->settings().path, file);
}

void TestProgramBook::saveNewFindOpen() {
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QVERIFY(chooseParts(program));
    QuoteEditorWindow* editor = openEditor(program);
    QVERIFY(editor != nullptr);
    type(editorBox(editor, categoryInfo(ComponentCategory::Yp).quantityBox), u("2"));
    type(editorBox(editor, categoryInfo(ComponentCategory::Yp).retailBox), u("520"));
    type(editorBox(editor, categoryInfo(ComponentCategory::Cpu).retailBox), u("1699"));
    const QStringList saved = linesOf(program);
    QCOMPARE(saved.size(), 3);

    const QByteArray number = saveWithKey(program.window(), u("王先生"), u("13912345678"));
    QVERIFY(number.startsWith("T1-"));
    QVERIFY2(bookNotice(program).contains(QString::fromLatin1(number)), qPrintable(bookNotice(program)));
    // The picture and the save dialogs now go by the quote's number and customer.
    QVERIFY(editor->quoteReference());
    QCOMPARE(editor->quoteReference()->number, number);
    m_answers.savePaths.push_back(std::nullopt);
    QVERIFY(activate(editor));
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    // A button's key clicks it as a short press: the click follows a moment later.
    QTRY_COMPARE(m_answers.saveRequests.size(), size_t(1));
    QCOMPARE(m_answers.saveRequests.back().defaultName, QString::fromLatin1(number) + u(" 王先生"));

    // Ctrl+N in the editor: every choice and typed value gone, in both windows.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(linesOf(program).isEmpty());
    QVERIFY(program.find<QLabel>(u(categoryInfo(ComponentCategory::Yp).modelLabel))->text().isEmpty());
    QCOMPARE(editorBox(editor, categoryInfo(ComponentCategory::Yp).quantityBox)->text(), u("1"));
    QVERIFY(editorBox(editor, categoryInfo(ComponentCategory::Cpu).retailBox)->text().isEmpty());
    QVERIFY(!editor->quoteReference());
    QTRY_VERIFY(editorLabel(editor, categoryInfo(ComponentCategory::Yp).modelLabel).isEmpty());

    // Ctrl+O, the customer's phone, Enter: the quote comes back.
    QVERIFY(activate(program.window()));
    QTest::keyClick(program.window(), Qt::Key_O, Qt::ControlModifier);
    QuoteBookWindow* book = currentQuoteBookWindow();
    QVERIFY(book != nullptr);
    auto* search = book->findChild<QLineEdit*>(u("搜索框"));
    QTRY_COMPARE(QApplication::focusWidget(), search);
    QTest::keyClicks(search, u("13912345678"));
    QVERIFY(waitOpened(program, [search] { QTest::keyClick(search, Qt::Key_Return); }));
    QCOMPARE(linesOf(program).join(u("\n")), saved.join(u("\n")));
    QCOMPARE(editorBox(editor, categoryInfo(ComponentCategory::Yp).quantityBox)->text(), u("2"));
    QCOMPARE(editorBox(editor, categoryInfo(ComponentCategory::Cpu).retailBox)->text(), u("1699"));
    // Chosen in the lists, as clicks would: the lists stand on the parts.
    QCOMPARE(list(program, categoryInfo(ComponentCategory::Yp).modelList)->currentText(1), g("酷鱼 2TB"));
    QCOMPARE(list(program, "平台列表框")->currentText(0), g("AM5"));
    QCOMPARE(program.window()->quoteBookLink()->originId().isEmpty(), false);
    QVERIFY(editor->quoteReference());
    QCOMPARE(editor->quoteReference()->number, number);
    QVERIFY2(bookNotice(program).contains(u("一致")), qPrintable(bookNotice(program)));
}

void TestProgramBook::secondSaveKeepsNumberOrRevises_data() {
    QTest::addColumn<bool>("inEditor");
    QTest::addColumn<bool>("sentBetween");
    QTest::addColumn<QByteArray>("suffix"); // of the second number, after the first

    QTest::newRow("draft, main window") << false << false << QByteArray();
    QTest::newRow("draft, editor") << true << false << QByteArray();
    QTest::newRow("sent, main window") << false << true << QByteArray("-2");
    QTest::newRow("sent, editor") << true << true << QByteArray("-2");
}

void TestProgramBook::secondSaveKeepsNumberOrRevises() {
    QFETCH(bool, inEditor);
    QFETCH(bool, sentBetween);
    QFETCH(QByteArray, suffix);
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QVERIFY(chooseModel(program, ComponentCategory::Yp, "希捷", "酷鱼 2TB"));
    QWidget* window = program.window();
    if (inEditor) {
        window = openEditor(program);
        QVERIFY(window != nullptr);
        QVERIFY(activate(window));
    }
    const QByteArray first = saveWithKey(window, u("李女士"), QString());
    QVERIFY(!first.isEmpty());
    QuoteBook& book = *program.state().book;
    const QByteArray firstId = program.window()->quoteBookLink()->originId();
    if (sentBetween) {
        QVERIFY(book.markSent(firstId));
    }
    QVERIFY(chooseModel(program, ComponentCategory::Xk, "影驰", "RTX 4060"));
    QVERIFY(activate(window));
    const QByteArray second = saveWithKey(window, QString(), QString());
    QCOMPARE(second, first + suffix);
    QCOMPARE(book.count(), qint64(sentBetween ? 2 : 1));
    // The customer carries over into the revision (the dialog starts from the revision it came from).
    const std::optional<QuoteRecord> latest = book.quote(program.window()->quoteBookLink()->originId());
    QVERIFY(latest);
    QCOMPARE(latest->customerName, g("李女士"));
}

void TestProgramBook::newQuoteKey_data() {
    QTest::addColumn<bool>("inEditor");
    QTest::newRow("main window") << false;
    QTest::newRow("editor") << true;
}

// Ctrl+N in either window: the choices, the summary and the editor's typed values go.
void TestProgramBook::newQuoteKey() {
    QFETCH(bool, inEditor);
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QVERIFY(chooseModel(program, ComponentCategory::Yp, "希捷", "酷鱼 2TB"));
    QVERIFY(chooseModel(program, ComponentCategory::Xk, "影驰", "RTX 4060"));
    QuoteEditorWindow* editor = openEditor(program);
    QVERIFY(editor != nullptr);
    type(editorBox(editor, categoryInfo(ComponentCategory::Xk).retailBox), u("2399"));
    QWidget* window = inEditor ? static_cast<QWidget*>(editor) : program.window();
    QVERIFY(activate(window));
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);

    QVERIFY(linesOf(program).isEmpty());
    for (ComponentCategory c : canonicalOrder()) {
        QVERIFY(program.find<QLabel>(u(categoryInfo(c).modelLabel))->text().isEmpty());
        QCOMPARE(editorBox(editor, categoryInfo(c).quantityBox)->text(), u("1"));
        QVERIFY(editorBox(editor, categoryInfo(c).retailBox)->text().isEmpty());
    }
    QCOMPARE(program.find<QLineEdit>(u("合计"))->text(), u("0"));
    QTRY_VERIFY(editorLabel(editor, categoryInfo(ComponentCategory::Xk).modelLabel).isEmpty());
    QVERIFY(editorBox(editor, "合计1")->text().isEmpty() || editorBox(editor, "合计1")->text() == u("0"));
}

void TestProgramBook::reviseFromBook_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("sent") << false;
    QTest::newRow("accepted") << true;
}

// 修订 in the book: the quote opens as its next revision, whose number the editor carries; Ctrl+B then changes that
// draft revision in place.
void TestProgramBook::reviseFromBook() {
    QFETCH(bool, accepted);
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QVERIFY(chooseModel(program, ComponentCategory::Yp, "希捷", "酷鱼 2TB"));
    const QByteArray first = saveWithKey(program.window(), u("孙先生"), u("13700000000"));
    QVERIFY(!first.isEmpty());
    QuoteBook& book = *program.state().book;
    const QByteArray firstId = program.window()->quoteBookLink()->originId();
    QVERIFY(accepted ? book.markAccepted(firstId) : book.markSent(firstId));
    QTest::keyClick(program.window(), Qt::Key_N, Qt::ControlModifier);

    QTest::keyClick(program.window(), Qt::Key_O, Qt::ControlModifier);
    QuoteBookWindow* bookWindow = currentQuoteBookWindow();
    QVERIFY(bookWindow != nullptr);
    QTest::keyClicks(bookWindow->findChild<QLineEdit*>(u("搜索框")), u("13700000000"));
    auto* rows = bookWindow->findChild<QTableView*>(u("报价列表"));
    QTRY_COMPARE(rows->model()->rowCount(), 1);
    rows->setCurrentIndex(rows->model()->index(0, 0));
    QVERIFY(bookWindow->currentSummary().has_value());
    QVERIFY(waitOpened(program, [bookWindow] { bookWindow->reviseCurrent(); }));
    QuoteEditorWindow* editor = currentQuoteEditor();
    QVERIFY(editor != nullptr && editor->quoteReference());
    QCOMPARE(editor->quoteReference()->number, first + "-2");
    QCOMPARE(linesOf(program).size(), 1);
    QVERIFY(chooseModel(program, ComponentCategory::Xk, "影驰", "RTX 4060"));
    QVERIFY(activate(program.window()));
    QCOMPARE(saveWithKey(program.window(), QString(), QString()), first + "-2");
    const std::vector<QuoteRecord> revisions = book.revisions(firstId);
    QCOMPARE(revisions.size(), size_t(2));
}

void TestProgramBook::reopenAfterCatalogueChanged() {
    // The quote as it was given last month: the disk cost 399 then (459 now), and the card is gone since.
    QByteArray id;
    {
        QuoteBook book(bookSettingsFrom(catalogueDeployment(), m_home->filePath(u("velnor/quotes.sqlite"))));
        WorkingQuote quote;
        QuoteRecordLine& disk = quote.lines[size_t(categoryIndex(ComponentCategory::Yp))];
        disk = {g("希捷"), g("酷鱼 2TB"), {}, "st2t.jpg", "399", g("三年"), "1", "499"};
        QuoteRecordLine& card = quote.lines[size_t(categoryIndex(ComponentCategory::Xk))];
        card = {g("影驰"), g("RTX 4070 已停产"), {}, "4070.jpg", "3999", g("三年"), "1", "4599"};
        const SaveOutcome outcome = book.save(quote, {g("赵老板"), "13800000000", {}, 0});
        QVERIFY(outcome.saved);
        id = outcome.id;
    }
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QTRY_VERIFY_WITH_TIMEOUT(program.state().book->isOpen(), kLoadTimeoutMs);
    QTest::keyClick(program.window(), Qt::Key_O, Qt::ControlModifier);
    QuoteBookWindow* bookWindow = currentQuoteBookWindow();
    QVERIFY(bookWindow != nullptr);
    QTest::keyClicks(bookWindow->findChild<QLineEdit*>(u("搜索框")), u("13800000000"));
    QVERIFY(waitOpened(program, [bookWindow] { bookWindow->openFirst(); }));
    QuoteEditorWindow* editor = currentQuoteEditor();
    QVERIFY(editor != nullptr);
    QTRY_VERIFY(!editorLabel(editor, categoryInfo(ComponentCategory::Xk).modelLabel).isEmpty());

    // The disk is chosen as the catalogue lists it now; the line says what it cost when quoted.
    const CategoryInfo& yp = categoryInfo(ComponentCategory::Yp);
    QCOMPARE(editorLabel(editor, yp.priceLabel), u("459"));
    auto* diskModel = editor->findChild<QLabel*>(u(yp.modelLabel));
    QVERIFY2(diskModel->toolTip().contains(u("399")) && diskModel->toolTip().contains(u("459")),
             qPrintable(diskModel->toolTip()));
    // The retail price stays as quoted: nothing is re-priced silently.
    QCOMPARE(editorBox(editor, yp.retailBox)->text(), u("499"));

    // The card keeps its quoted texts, marked, in both windows.
    const CategoryInfo& xk = categoryInfo(ComponentCategory::Xk);
    QCOMPARE(editorLabel(editor, xk.modelLabel), u("RTX 4070 已停产"));
    QCOMPARE(editorLabel(editor, xk.priceLabel), u("3999"));
    QVERIFY(!editor->findChild<QLabel*>(u(xk.modelLabel))->toolTip().isEmpty());
    QCOMPARE(program.find<QLabel>(u(xk.modelLabel))->text(), u("RTX 4070 已停产"));
    QCOMPARE(editorBox(editor, xk.retailBox)->text(), u("4599"));
    QVERIFY2(bookNotice(program).contains(u("2 行")), qPrintable(bookNotice(program)));
    // An unchanged line carries no mark.
    QVERIFY(editor->findChild<QLabel*>(u(categoryInfo(ComponentCategory::Nc).modelLabel))->toolTip().isEmpty());
    QCOMPARE(program.window()->quoteBookLink()->originId(), id);
}

void TestProgramBook::saveFailureShowsInStatusBar() {
    // Where the book's folder should be, a file: the book cannot be opened.
    QFile blocker(m_home->filePath(u("velnor")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QVERIFY(chooseModel(program, ComponentCategory::Yp, "希捷", "酷鱼 2TB"));
    QVERIFY(saveWithKey(program.window(), u("钱先生"), QString()).isEmpty());
    QTRY_VERIFY2(bookNotice(program).startsWith(u("未能存入报价簿")), qPrintable(bookNotice(program)));
}

void TestProgramBook::workingQuoteOfferedAfterKill_data() {
    QTest::addColumn<QString>("how");
    // The book keeps the working quote within a second of the typing: a second and a half later it is in.
    QTest::newRow("killed a second and a half after the typing") << u("killed");
    // The main window closed right after the last key, before the book's watch has seen it: what was typed
    // last still reaches the book as the program ends.
    QTest::newRow("closed right after the typing") << u("closed");
}

void TestProgramBook::workingQuoteOfferedAfterKill() {
    QFETCH(QString, how);
    testing::ChildProcess child;
    QVERIFY(child.start(QCoreApplication::applicationFilePath(), {u("--typist"), m_home->path(), how}));
    QByteArray line;
    QVERIFY2(child.readLine(&line, 90000) && line == "typed", line.constData());
    if (how == u("killed")) {
        QTest::qWait(1500);
        child.kill(SIGKILL);
        QCOMPARE(child.waitForExit(30000), 128 + SIGKILL);
    } else {
        QCOMPARE(child.waitForExit(30000), 0);
    }

    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QTRY_VERIFY_WITH_TIMEOUT(bookNotice(program).contains(restoreWorkingQuoteKey().toString(QKeySequence::NativeText)),
                             kLoadTimeoutMs);
    QVERIFY(program.window()->quoteBookLink()->hasOffer());
    QVERIFY(waitOpened(program, [&program] { QTest::keyClick(program.window(), Qt::Key_R, Qt::ControlModifier); }));
    QuoteEditorWindow* editor = currentQuoteEditor();
    QVERIFY(editor != nullptr);
    const CategoryInfo& yp = categoryInfo(ComponentCategory::Yp);
    QCOMPARE(list(program, yp.modelList)->currentText(1), g("酷鱼 2TB"));
    QCOMPARE(editorBox(editor, yp.quantityBox)->text(), u("3"));
    QCOMPARE(editorBox(editor, yp.retailBox)->text(), u("555"));
    QVERIFY(!program.window()->quoteBookLink()->hasOffer());
}

void TestProgramBook::nextChoiceDiscardsOffer() {
    {
        QuoteBook book(bookSettingsFrom(catalogueDeployment(), m_home->filePath(u("velnor/quotes.sqlite"))));
        WorkingQuote quote;
        quote.lines[size_t(categoryIndex(ComponentCategory::Yp))] = {g("希捷"), g("酷鱼 2TB"), {},  "st2t.jpg",
                                                                     "459",     g("三年"),     "4", "600"};
        book.keepWorkingQuote(quote);
        book.flushWorkingQuote();
    }
    ProgramUnderTest program(catalogueDeployment(), m_home->path());
    QVERIFY(program.started());
    QTRY_VERIFY_WITH_TIMEOUT(program.window()->quoteBookLink()->hasOffer(), kLoadTimeoutMs);
    QVERIFY(chooseModel(program, ComponentCategory::Xk, "影驰", "RTX 4060"));
    QTRY_VERIFY(!program.window()->quoteBookLink()->hasOffer());
    QVERIFY(bookNotice(program).isEmpty());
    // Ctrl+R does nothing now; and the offer is gone from the book, not only from the window.
    QTest::keyClick(program.window(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(program.find<QLabel>(u(categoryInfo(ComponentCategory::Yp).modelLabel))->text(), QString());
    QVERIFY(!program.state().book->workingQuoteOffer());
}

// A shared book that cannot be reached: the save lands in this counter's copy, and the status bar says, in a
// place of its own that the book's notices do not take, that one quote waits to be sent.
void TestProgramBook::sharedBookAwayShownBesideTheNotices() {
    Deployment deployment = catalogueDeployment();
    deployment.quotesStore = "shared";
    deployment.quotesHost = "127.0.0.1";
    deployment.quotesPort = QByteArray::number(testing::closedPort());
    ProgramUnderTest program(deployment, m_home->path());
    QVERIFY(program.started());
    auto* sync = program.find<QLabel>(u("报价簿同步"));
    QVERIFY(sync != nullptr);
    QVERIFY(chooseParts(program));
    const QByteArray number = saveWithKey(program.window(), u("王芳"), u("13800000000"));
    QVERIFY(!number.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(sync->isVisible() && sync->text().startsWith(u("报价簿未同步: 1")), kLoadTimeoutMs);
    QVERIFY2(bookNotice(program).contains(QString::fromLatin1(number)), qPrintable(bookNotice(program)));
    QCOMPARE(sync->text(), program.state().book->syncStatusText());
}

// The child of workingQuoteOfferedAfterKill: the program with a disk chosen and its quantity and retail price
// typed in the editor; says "typed" and waits to be killed, or ("closed") closes the main window at once and
// ends as main() does once its message loop has.
static int runTypist(const QString& dataHome, const QString& how) {
    ProgramUnderTest program(catalogueDeployment(), dataHome);
    if (!program.started() || !chooseModel(program, ComponentCategory::Yp, "希捷", "酷鱼 2TB")) {
        return 2;
    }
    QuoteEditorWindow* editor = openEditor(program);
    if (editor == nullptr) {
        return 3;
    }
    if (how == u("closed")) {
        // The window closes before the watch's next look, every time: its timer is held from here on.
        for (QTimer* timer : program.window()->quoteBookLink()->findChildren<QTimer*>()) {
            if (timer->interval() == QuoteBookLink::kWatchIntervalMs) {
                timer->stop();
            }
        }
    }
    type(editorBox(editor, categoryInfo(ComponentCategory::Yp).quantityBox), u("3"));
    type(editorBox(editor, categoryInfo(ComponentCategory::Yp).retailBox), u("555"));
    std::printf("typed\n");
    std::fflush(stdout);
    if (how == u("closed")) {
        QTimer::singleShot(0, program.window(), [&program] { program.window()->close(); });
        QApplication::exec();
        return 0; // the program's state goes as at the end of main(), the book with it
    }
    QTest::qWait(600000);
    return 0;
}

int main(int argc, char** argv) {
    velnor::prepareProgram();
    QApplication app(argc, argv);
    velnor::setUpApplication();
    if (argc == 4 && QByteArray(argv[1]) == "--typist") {
        const int status = runTypist(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        // Ends as the program does once its state is released: at once, without the exit-time teardown.
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    TestProgramBook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_book.moc"
