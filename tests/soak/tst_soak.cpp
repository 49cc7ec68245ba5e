// A random walk through the real program: the main window built as the program builds it, driven by a few
// thousand random user actions (clicks on the rows of any list, plain or with Ctrl or Shift; arrow keys;
// page switches; the quote editor opened, typed into, copied, saved into a temporary folder and closed; the
// information window opened and closed; quotes saved to the quote book, searched, opened and revised) while its
// catalogue server is stopped and started at random.
// After every action it checks what must always hold; the AddressSanitizer build runs it, so a sanitizer
// report ends it as well.
//
//   tst_soak [--random-start N] [--actions N] [--seconds N] [QtTest options]
//   (VELNOR_SOAK_ACTIONS and VELNOR_SOAK_SECONDS in the environment set the bounds too)
//
// The random start value is printed first and again on a failure. The same value replays the same
// decisions; the program's own timing (loads, the server) may still differ from run to run.
#include "book/quote_book.h"
#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/categories.h"
#include "model/gbk.h"
#include "quote/quote_documents.h"
#include "quote/quote_sheet.h"
#include "ui/book/quote_book_window.h"
#include "ui/book/save_to_book_dialog.h"
#include "ui/common/dialogs.h"
#include "ui/common/gbk_label.h"
#include "ui/main/main_window.h"
#include "ui/main/program_exit.h"
#include "ui/main/quote_book_link.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include <unistd.h>
#include <vector>

using namespace velnor;

namespace {

struct Options {
    quint64 randomStart = 0;
    int actions = 3000;
    int seconds = 180;
};
Options g_options;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

constexpr int kStartupTimeoutMs = 60000;
// A load ends by itself: it fills its list or fails. Far beyond any load against this server.
constexpr qint64 kListDisabledLimitMs = 60000;
constexpr int kServerOneIn = 90; // one action in this many, on average, stops or starts the catalogue server

// Faults known on this branch and being mended on other branches. When one shows, the walk notes it and
// goes on. Delete an entry once its mend has landed: the same showing then fails the walk.
const std::map<QString, QString> kKnownFaults = {};

// What a user types into the editor's boxes: numbers as typed, full-width digits, words, nothing, and
// now and then characters that GBK does not have.
const std::array<const char*, 14> kTyped = {"1",  "2",   "12", "0.5", "３", "１２.５", "999",
                                            "-1", "abc", "两", "",    " 7", "😀",       "1€"};

QList<QAbstractItemView*> listsOf(QWidget* page) {
    QList<QAbstractItemView*> lists;
    for (QAbstractItemView* view : page->findChildren<QAbstractItemView*>()) {
        if (!view->objectName().isEmpty()) {
            lists << view;
        }
    }
    return lists;
}

std::optional<ComponentCategory> categoryOfModelList(const QString& name) {
    for (ComponentCategory c : canonicalOrder()) {
        if (name == u(categoryInfo(c).modelList)) {
            return c;
        }
    }
    return std::nullopt;
}

// Waits in short steps (the walk has thousands of them to take) until `done`, or until the time is up.
template <typename Done> bool waitFor(Done done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(2);
    }
    return true;
}

bool isGbk(const QString& text) {
    return fromGbk(toGbk(text)) == text;
}

} // namespace

class Soak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomWalk();
    void cleanupTestCase();

private:
    // Random numbers: every action draws the same count, whatever it does, so one start value gives one
    // sequence of decisions even where the program's timing differs.
    std::array<double, 6> draw();

    // Actions
    void clickRow(double which, double row, double modifier);
    void pressKey(double which, double key);
    void switchPage(double how, double where);
    void openEditor();
    void typeIntoEditor(double box, double text, double mode);
    void copyFromEditor(double which);
    void saveFromEditor(double which, double name);
    void shutEditor();
    void openAndCloseInfoWindow(double which, double page);
    void maybeToggleServer(double chance);
    void bookAction(double which, double pick);
    void saveToBook();
    void openFromBook(double pick, bool revise);
    void searchBook(double pick);

    // Checks
    void checkWindow();
    void checkChosenRow(QAbstractItemView* list, int row, bool withModifier);
    void checkEditorAfterTick();
    void checkBook();
    void editorOpened(QWidget* e);
    void violation(const QString& fault, const QString& message);
    bool failed() const { return !m_failure.isEmpty(); }

    void log(const QString& action);
    QWidget* editor() const;
    QuoteSheet sheetShownByEditor() const;
    QuoteSheet sheetToBeGivenOut() const;
    template <typename T> T* inWindow(const char* name) const;

    Deployment m_deployment;
    ProgramState* m_state = nullptr;
    std::unique_ptr<MainWindow> m_window;
    Dialogs::TestAnswers m_answers;
    QTemporaryDir m_saveDir;
    std::mt19937_64 m_random;
    QElapsedTimer m_clock;

    QProcess m_server;
    bool m_serverUp = true;
    QString m_serverScript, m_serverDir, m_serverPort;

    QPointer<QWidget> m_editor;
    std::map<QString, QString> m_typed; // editor box → the text the user left in it
    std::map<QString, qint64> m_disabledSince;
    std::map<QString, int> m_knownSeen;
    std::deque<QString> m_recent;
    QString m_failure;
    int m_actionsRun = 0;
    std::map<QString, int> m_counts;

    std::unique_ptr<QuoteBook> m_book;
    // Every revision saved, by id, with its lines as the windows held them when saved.
    std::map<QByteArray, QuoteRecordLines> m_saved;
    std::vector<QByteArray> m_savedOrder;
};

// ---- Set-up

void Soak::initTestCase() {
    m_serverScript = qEnvironmentVariable("SOAK_DB_SCRIPT");
    m_serverDir = qEnvironmentVariable("SOAK_DB_DIR");
    m_serverPort = qEnvironmentVariable("SOAK_DB_PORT");
    if (m_serverScript.isEmpty() || m_serverDir.isEmpty() || m_serverPort.isEmpty()) {
        QSKIP("needs its catalogue server (fixture soak_db; run through ctest)");
    }
    std::printf("soak: random start value %llu (replay with --random-start %llu)\n",
                static_cast<unsigned long long>(g_options.randomStart),
                static_cast<unsigned long long>(g_options.randomStart));
    std::fflush(stdout);
    m_random = std::mt19937_64(g_options.randomStart);
    QVERIFY(m_saveDir.isValid());

    // As the program starts: its state, then the window on the built-in configuration, here pointed at
    // the soak's own catalogue server.
    m_deployment = deploymentDefaults();
    m_deployment.dbHost = "127.0.0.1";
    m_deployment.dbPort = m_serverPort.toLatin1();
    initCatalogueLibrary();
    m_state = &startProgram();
    Dialogs::setTestAnswers(&m_answers);
    m_window =
        std::make_unique<MainWindow>(m_deployment, m_state->selection, m_state->shared, nullptr, m_state->loadingFlags);
    QVERIFY(m_saveDir.isValid());
    m_book = std::make_unique<QuoteBook>(bookSettingsFrom(m_deployment, m_saveDir.filePath(u("book/quotes.sqlite"))));
    m_window->setQuoteBook(m_book.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(inWindow<QLabel>("数据加载")->isHidden(), kStartupTimeoutMs);
    QVERIFY2(inWindow<QAbstractItemView>("平台列表框")->model()->rowCount() > 0, "the catalogue did not load");
}

void Soak::cleanupTestCase() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.waitForFinished(60000);
    }
    if (!m_serverUp && !m_serverScript.isEmpty()) {
        // The fixture stops it; leave it as the fixture started it.
        m_server.start(QStringLiteral("bash"), {m_serverScript, QStringLiteral("start"), m_serverDir, m_serverPort});
        m_server.waitForFinished(60000);
    }
    if (QWidget* e = editor()) {
        e->close();
    }
    delete currentQuoteBookWindow();
    m_window.reset();
    QCoreApplication::processEvents();
    m_book.reset();
    Dialogs::setTestAnswers(nullptr);
}

template <typename T> T* Soak::inWindow(const char* name) const {
    // Direct children first: the information window is a child of the main window and has buttons of
    // the same names.
    T* child = m_window->findChild<T*>(u(name), Qt::FindDirectChildrenOnly);
    if (child == nullptr) {
        child = m_window->findChild<T*>(u(name));
    }
    if (child == nullptr) {
        qFatal("soak: no control %s", name);
    }
    return child;
}

QWidget* Soak::editor() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("QuoteEditorWindow") && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

std::array<double, 6> Soak::draw() {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::array<double, 6> r{};
    for (double& x : r) {
        x = unit(m_random);
    }
    return r;
}

void Soak::log(const QString& action) {
    m_recent.push_back(QStringLiteral("%1: %2").arg(m_actionsRun).arg(action));
    if (m_recent.size() > 25) {
        m_recent.pop_front();
    }
}

void Soak::violation(const QString& fault, const QString& message) {
    if (kKnownFaults.count(fault) != 0) {
        if (m_knownSeen[fault]++ == 0) {
            std::printf("soak: known fault seen (%s): %s\n", qPrintable(kKnownFaults.at(fault)), qPrintable(message));
        }
        return;
    }
    if (m_failure.isEmpty()) {
        m_failure = message;
    }
}

// ---- The walk

void Soak::randomWalk() {
    m_clock.start();
    while (m_actionsRun < g_options.actions && m_clock.elapsed() < qint64(g_options.seconds) * 1000) {
        const std::array<double, 6> r = draw();
        const double kind = r[0];
        const bool editorOpen = editor() != nullptr;

        // Mostly the lists, where the program does its work; the windows that take longer now and then.
        if (kind < 0.04) {
            bookAction(r[1], r[2]);
        } else if (kind < 0.46) {
            clickRow(r[1], r[2], r[3]);
        } else if (kind < 0.60) {
            pressKey(r[1], r[2]);
        } else if (kind < 0.72) {
            switchPage(r[1], r[2]);
        } else if (kind < 0.74 || (kind < 0.985 && !editorOpen)) {
            openEditor();
        } else if (kind < 0.86) {
            typeIntoEditor(r[1], r[2], r[3]);
        } else if (kind < 0.91) {
            copyFromEditor(r[1]);
        } else if (kind < 0.955) {
            saveFromEditor(r[1], r[2]);
        } else if (kind < 0.985) {
            shutEditor();
        } else {
            openAndCloseInfoWindow(r[1], r[2]);
        }
        maybeToggleServer(r[4]);
        // Some actions come in quick succession, others after a pause in which loads and ticks land.
        QTest::qWait(int(r[5] * r[5] * 20));
        ++m_actionsRun;
        if (QTest::currentTestFailed()) {
            violation(QString(), QStringLiteral("a step of the walk failed (see above)"));
            break;
        }
        checkWindow();
        if (failed()) {
            break;
        }
    }

    if (!failed()) {
        // The walk is over: every list must come back once its load ends, with the server up or down.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.state() == QProcess::NotRunning, kListDisabledLimitMs);
        bool allEnabled = false;
        QElapsedTimer wait;
        wait.start();
        while (!allEnabled && wait.elapsed() < kListDisabledLimitMs) {
            QTest::qWait(100);
            allEnabled = true;
            for (QAbstractItemView* list : m_window->findChildren<QAbstractItemView*>()) {
                allEnabled = allEnabled && (list->objectName().isEmpty() || list->isEnabled());
            }
        }
        if (!allEnabled) {
            violation(QString(), QStringLiteral("a list stayed disabled after the walk"));
        }
        checkWindow();
    }

    std::printf("soak: %d actions in %lld s:", m_actionsRun, static_cast<long long>(m_clock.elapsed() / 1000));
    for (const auto& [what, count] : m_counts) {
        std::printf(" %s %d;", qPrintable(what), count);
    }
    std::printf("\n");
    for (const auto& [fault, count] : m_knownSeen) {
        std::printf("soak: known fault %s seen %d times\n", qPrintable(fault), count);
    }
    std::fflush(stdout);
    if (failed()) {
        std::printf("soak: the last actions before the failure:\n");
        for (const QString& action : m_recent) {
            std::printf("  %s\n", qPrintable(action));
        }
        std::printf("soak: replay with --random-start %llu\n", static_cast<unsigned long long>(g_options.randomStart));
        std::fflush(stdout);
        QFAIL(qPrintable(m_failure));
    }
    QVERIFY(m_actionsRun > 0);
}

// ---- Actions on the main window

void Soak::clickRow(double which, double row, double modifier) {
    auto* tabs = inWindow<QTabWidget>("光驱选择夹");
    const QList<QAbstractItemView*> lists = listsOf(tabs->currentWidget());
    if (lists.isEmpty()) {
        return;
    }
    QAbstractItemView* list = lists[qMin(int(which * lists.size()), int(lists.size()) - 1)];
    const int rows = list->model()->rowCount();
    if (rows == 0) {
        log(QStringLiteral("click on the empty %1").arg(list->objectName()));
        return;
    }
    const int target = qMin(int(row * rows), rows - 1);
    const Qt::KeyboardModifiers modifiers = modifier < 0.7    ? Qt::NoModifier
                                            : modifier < 0.85 ? Qt::ControlModifier
                                                              : Qt::ShiftModifier;
    const QModelIndex index = list->model()->index(target, 0);
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    if (!list->viewport()->rect().contains(rect.center())) {
        return;
    }
    const int before = list->currentIndex().row();
    const bool enabled = list->isEnabled();
    log(QStringLiteral("click row %1 of %2%3%4")
            .arg(target)
            .arg(list->objectName(), modifiers == Qt::NoModifier ? QString() : QStringLiteral(" with a modifier"),
                 enabled ? QString() : QStringLiteral(" (disabled)")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    ++m_counts[modifiers == Qt::NoModifier ? QStringLiteral("clicks") : QStringLiteral("clicks with Ctrl or Shift")];
    if (enabled && target != before) {
        checkChosenRow(list, target, modifiers != Qt::NoModifier);
    }
}

void Soak::pressKey(double which, double key) {
    auto* tabs = inWindow<QTabWidget>("光驱选择夹");
    const QList<QAbstractItemView*> lists = listsOf(tabs->currentWidget());
    if (lists.isEmpty()) {
        return;
    }
    QAbstractItemView* list = lists[qMin(int(which * lists.size()), int(lists.size()) - 1)];
    // Moving keys; Space and Enter (the chosen model again), Delete (the part out of the quote) and F5 (the page's
    // lists again).
    const std::array<Qt::Key, 10> keys = {Qt::Key_Down, Qt::Key_Up,    Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home,
                                          Qt::Key_End,  Qt::Key_Space, Qt::Key_Return,   Qt::Key_Delete, Qt::Key_F5};
    const Qt::Key pressed = keys[qMin(size_t(key * keys.size()), keys.size() - 1)];
    const int before = list->currentIndex().row();
    const bool enabled = list->isEnabled();
    log(QStringLiteral("key %1 in %2").arg(int(pressed), 0, 16).arg(list->objectName()));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, pressed);
    ++m_counts[QStringLiteral("keys")];
    const int after = list->currentIndex().row();
    const std::optional<ComponentCategory> category = categoryOfModelList(list->objectName());
    if (!enabled || !category) {
        if (enabled && after >= 0 && after != before) {
            checkChosenRow(list, after, false);
        }
        return;
    }
    if (pressed == Qt::Key_Delete) {
        const CategoryInfo& info = categoryInfo(*category);
        if (!inWindow<QLabel>(info.modelLabel)->text().isEmpty() ||
            !inWindow<QLabel>(info.priceLabel)->text().isEmpty() || !m_state->selection.get(*category).isEmpty()) {
            violation(QString(), QStringLiteral("Delete in %1 left its part in the quote").arg(list->objectName()));
        }
    } else if (after >= 0 && (after != before || pressed == Qt::Key_Space || pressed == Qt::Key_Return)) {
        checkChosenRow(list, after, false);
    }
}

void Soak::switchPage(double how, double where) {
    auto* tabs = inWindow<QTabWidget>("光驱选择夹");
    QTabBar* bar = tabs->tabBar();
    const int target = qMin(int(where * tabs->count()), tabs->count() - 1);
    const QRect rect = bar->tabRect(target);
    if (how < 0.6 && bar->isTabVisible(target) && bar->rect().contains(rect.center())) {
        log(QStringLiteral("click tab %1").arg(target));
        QTest::mouseClick(bar, Qt::LeftButton, {}, rect.center());
    } else {
        const bool back = how > 0.8;
        log(back ? QStringLiteral("Ctrl+Shift+Tab") : QStringLiteral("Ctrl+Tab"));
        QTest::keyClick(tabs, Qt::Key_Tab, back ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier);
    }
    ++m_counts[QStringLiteral("page switches")];
}

// ---- The quote editor

void Soak::openEditor() {
    const bool wasOpen = editor() != nullptr;
    log(QStringLiteral("editor button"));
    QTest::mouseClick(inWindow<QPushButton>("编辑器"), Qt::LeftButton);
    QWidget* e = editor();
    if (e == nullptr) {
        violation(QString(), QStringLiteral("the editor button opened no editor"));
        return;
    }
    if (wasOpen) {
        return;
    }
    ++m_counts[QStringLiteral("editor openings")];
    editorOpened(e);
}

void Soak::editorOpened(QWidget* e) {
    m_editor = e;
    m_typed.clear();
    auto* timer = e->findChild<QTimer*>(u("时钟1"));
    if (timer == nullptr) {
        violation(QString(), QStringLiteral("the editor has no 时钟1"));
        return;
    }
    // Connected after the editor's own handler, so this runs right after each tick's refresh.
    connect(timer, &QTimer::timeout, this, &Soak::checkEditorAfterTick);
}

void Soak::typeIntoEditor(double box, double text, double mode) {
    QWidget* e = editor();
    if (e == nullptr) {
        return;
    }
    const int line = qMin(int(box * 24), 23);
    const CategoryInfo& info = categoryInfo(canonicalOrder()[size_t(line % 12)]);
    const QString name = u(line < 12 ? info.quantityBox : info.retailBox);
    auto* edit = e->findChild<QLineEdit*>(name);
    if (edit == nullptr) {
        violation(QString(), QStringLiteral("the editor has no box %1").arg(name));
        return;
    }
    const QString typed = u(kTyped[qMin(size_t(text * kTyped.size()), kTyped.size() - 1)]);
    const bool replace = mode < 0.5;
    const QString expected = replace ? typed : edit->text() + typed;
    log(QStringLiteral("type \"%1\" into %2%3").arg(typed, name, replace ? QStringLiteral(" (replacing)") : QString()));
    edit->setFocus(Qt::MouseFocusReason);
    if (replace) {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        QTest::keyClick(edit, Qt::Key_End);
    }
    // One key event per character, as an input method delivers them (a surrogate pair stays together).
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype length = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, typed.mid(i, length), Qt::NoModifier);
        i += length;
    }
    ++m_counts[QStringLiteral("texts typed")];
    m_typed[name] = expected;
    if (edit->text() != expected) {
        violation(isGbk(expected) ? QString() : u("non-gbk-typing"),
                  QStringLiteral("%1 shows \"%2\" right after \"%3\" was typed").arg(name, edit->text(), expected));
    }
}

QuoteSheet Soak::sheetShownByEditor() const {
    QuoteSheet sheet;
    QWidget* e = editor();
    for (ComponentCategory c : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(c);
        QuoteLine& line = sheet.line(c);
        line.model = labelBytes(e->findChild<QLabel*>(u(info.modelLabel)));
        line.costPrice = labelBytes(e->findChild<QLabel*>(u(info.priceLabel)));
        line.warranty = labelBytes(e->findChild<QLabel*>(u(info.warrantyLabel)));
        line.quantity = toGbk(e->findChild<QLineEdit*>(u(info.quantityBox))->text());
        line.retailPrice = toGbk(e->findChild<QLineEdit*>(u(info.retailBox))->text());
    }
    sheet.costTotal = toGbk(e->findChild<QLineEdit*>(u("合计"))->text());
    sheet.retailTotal = toGbk(e->findChild<QLineEdit*>(u("合计1"))->text());
    sheet.profit = toGbk(e->findChild<QLineEdit*>(u("利润"))->text());
    return sheet;
}

// A document is the editor's lines as shown, with the totals recalculated over them first.
QuoteSheet Soak::sheetToBeGivenOut() const {
    QuoteSheet sheet = sheetShownByEditor();
    recalculateQuote(sheet);
    return sheet;
}

void Soak::copyFromEditor(double which) {
    QWidget* e = editor();
    if (e == nullptr) {
        return;
    }
    const bool retail = which >= 0.5;
    const char* button = retail ? "复制零售清单" : "复制成本清单";
    const QByteArray expected =
        renderCopyLayout(retail ? DocumentKind::RetailList : DocumentKind::CostList, sheetToBeGivenOut());
    const size_t messages = m_answers.messages.size();
    log(QStringLiteral("copy %1").arg(u(button)));
    QTest::mouseClick(e->findChild<QPushButton*>(u(button)), Qt::LeftButton);
    ++m_counts[QStringLiteral("copies")];
    if (QGuiApplication::clipboard()->text() != fromGbk(expected)) {
        violation(QString(), QStringLiteral("the clipboard does not hold the copied list as the editor shows it, "
                                            "totalled over its lines"));
    }
    if (m_answers.messages.size() != messages + 1 || m_answers.messages.back().title != u("复制成功")) {
        violation(QString(), QStringLiteral("a copy was not confirmed"));
    }
}

void Soak::saveFromEditor(double which, double name) {
    QWidget* e = editor();
    if (e == nullptr) {
        return;
    }
    struct Save {
        const char* button;
        DocumentKind kind;
    };
    const std::array<Save, 3> saves = {Save{"保存全部", DocumentKind::FullList},
                                       Save{"保存成本清单", DocumentKind::CostList},
                                       Save{"保存零售清单", DocumentKind::RetailList}};
    const Save& save = saves[qMin(size_t(which * saves.size()), saves.size() - 1)];
    // Now and then the name of an earlier save again, which the new file replaces.
    const QString base = m_saveDir.filePath(u("报价-%1").arg(int(name * 8)));
    const bool withExtension = name * 8 - int(name * 8) < 0.5;
    const QString path = withExtension ? base + u(".txt") : base;
    const QByteArray expected = renderFileLayout(save.kind, sheetToBeGivenOut(), shopFooterFrom(m_deployment));
    const size_t messages = m_answers.messages.size();
    m_answers.savePaths.push_back(path);
    log(QStringLiteral("save %1 as %2").arg(u(save.button), path));
    QTest::mouseClick(e->findChild<QPushButton*>(u(save.button)), Qt::LeftButton);
    ++m_counts[QStringLiteral("saves")];
    QFile file(base + u(".txt"));
    if (m_answers.messages.size() != messages || !file.open(QIODevice::ReadOnly) || file.readAll() != expected) {
        violation(QString(), QStringLiteral("the saved file does not hold the quote as the editor shows it, "
                                            "totalled over its lines"));
    }
    if (!m_answers.savePaths.empty()) {
        violation(QString(), QStringLiteral("a save did not ask for its file name"));
        m_answers.savePaths.clear();
    }
}

void Soak::shutEditor() {
    QWidget* e = editor();
    if (e == nullptr) {
        return;
    }
    log(QStringLiteral("close the editor"));
    e->close();
    m_typed.clear();
    ++m_counts[QStringLiteral("editor closings")];
    QVERIFY2(waitFor([this] { return m_editor.isNull(); }, 10000), "the closed editor was not deleted");
}

void Soak::checkEditorAfterTick() {
    QWidget* e = editor();
    if (e == nullptr || e != m_editor) {
        return;
    }
    ++m_counts[QStringLiteral("editor ticks checked")];
    const QuoteSheet shown = sheetShownByEditor();
    double cost = 0;
    double retail = 0;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteLine& line = shown.line(c);
        const PartChoice& choice = m_state->selection.get(c);
        if (line.model != choice.modelText || line.costPrice != choice.priceText ||
            line.warranty != choice.warrantyText) {
            violation(QString(),
                      QStringLiteral("after a tick the editor's %1 line is not the choice").arg(categoryInfo(c).code));
        }
        cost += TextToNumber(line.quantity) * TextToNumber(line.costPrice);
        retail += TextToNumber(line.quantity) * TextToNumber(line.retailPrice);
    }
    if (shown.costTotal != NumberToText(cost) || shown.retailTotal != NumberToText(retail) ||
        shown.profit != NumberToText(TextToNumber(shown.retailTotal) - TextToNumber(shown.costTotal))) {
        violation(QString(), QStringLiteral("after a tick the editor's totals do not follow its lines"));
    }
    for (const auto& [name, expected] : m_typed) {
        const QString now = e->findChild<QLineEdit*>(name)->text();
        if (now != expected) {
            violation(isGbk(expected) ? QString() : u("non-gbk-typing"),
                      QStringLiteral("after a tick %1 shows \"%2\", typed \"%3\"").arg(name, now, expected));
            m_typed[name] = now; // noted once
        }
    }
}

// ---- The quote book

namespace {

// The texts of the lines as quoted (the identity may be spelt otherwise by a list: brands fold case).
QString linesText(const QuoteRecordLines& lines) {
    QString text;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& l = lines[size_t(categoryIndex(c))];
        if (!l.isEmpty()) {
            text += fromGbk(categoryInfo(c).code + QByteArray(": ") + l.model + " | " + l.costPrice + " | " +
                            l.warranty + " | " + l.quantity + " | " + l.retailPrice + "; ");
        }
    }
    return text;
}

} // namespace

void Soak::bookAction(double which, double pick) {
    if (which < 0.35) {
        saveToBook();
    } else if (which < 0.65) {
        openFromBook(pick, false);
    } else if (which < 0.8) {
        openFromBook(pick, true);
    } else {
        searchBook(pick);
    }
    checkBook();
}

// Ctrl+B, the dialog's 存入: a new quote, the draft changed in place, or a new revision.
void Soak::saveToBook() {
    QuoteBookLink* link = m_window->quoteBookLink();
    if (link->currentQuote().isEmpty()) {
        return;
    }
    log(QStringLiteral("save to the book"));
    QWidget* active = QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : m_window.get();
    QTest::keyClick(active, Qt::Key_B, Qt::ControlModifier);
    SaveToBookDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<SaveToBookDialog*>(w); d != nullptr && d->isVisible()) {
            dialog = d;
        }
    }
    if (dialog == nullptr) {
        // Ctrl+B went to a window that does not take it (the information window): the same request by hand.
        link->saveToBook();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<SaveToBookDialog*>(w); d != nullptr && d->isVisible()) {
                dialog = d;
            }
        }
    }
    if (dialog == nullptr) {
        violation(QString(), QStringLiteral("Ctrl+B opened no 存入报价簿 dialog"));
        return;
    }
    // What the dialog keeps is what the windows hold now (the editor recalculated as the key did).
    const QuoteRecordLines lines = link->currentQuote().lines;
    dialog->findChild<QLineEdit*>(u("电话框"))->setText(QString::number(13900000000LL + m_actionsRun));
    dialog->save();
    if (!dialog->outcome() || !dialog->outcome()->saved) {
        violation(QString(), QStringLiteral("saving to the book failed: %1")
                                 .arg(dialog->outcome() ? dialog->outcome()->message : QString()));
    } else {
        const QByteArray id = dialog->outcome()->id;
        if (m_saved.count(id) == 0) {
            m_savedOrder.push_back(id);
        }
        m_saved[id] = lines;
        ++m_counts[QStringLiteral("quotes saved")];
    }
    dialog->close();
}

// Opens (or revises) a quote saved before, as the book window does, and waits until its parts are chosen: the
// windows then hold what was saved.
void Soak::openFromBook(double pick, bool revise) {
    if (m_savedOrder.empty()) {
        return;
    }
    const QByteArray id = m_savedOrder[std::min(m_savedOrder.size() - 1, size_t(pick * m_savedOrder.size()))];
    std::optional<QuoteRecord> record = m_book->quote(id);
    if (!record) {
        return; // checkBook says so
    }
    if (revise) {
        log(QStringLiteral("revise %1").arg(QString::fromLatin1(record->number())));
        record = m_book->revise(id);
        if (!record) {
            violation(QString(), QStringLiteral("the book gave no revision of %1").arg(QString::fromLatin1(id)));
            return;
        }
        m_savedOrder.push_back(record->id);
        m_saved[record->id] = record->lines;
        ++m_counts[QStringLiteral("quotes revised")];
    } else {
        log(QStringLiteral("open %1").arg(QString::fromLatin1(record->number())));
    }
    QuoteBookLink* link = m_window->quoteBookLink();
    QSignalSpy opened(link, &QuoteBookLink::quoteOpened);
    // Opening replaces every typed value at once (the editor's ticks meanwhile see the quote's own).
    m_typed.clear();
    link->openRecord(*record);
    if (!waitFor([&opened] { return opened.count() > 0; }, kListDisabledLimitMs)) {
        violation(QString(), QStringLiteral("opening %1 did not end").arg(QString::fromLatin1(record->number())));
        return;
    }
    ++m_counts[QStringLiteral("quotes opened")];
    if (QWidget* e = editor(); e != nullptr && e != m_editor) {
        editorOpened(e);
    }
    m_typed.clear();
    const QString held = linesText(link->currentQuote().lines);
    const QString saved = linesText(record->lines);
    if (held != saved) {
        violation(
            QString(),
            QStringLiteral("an opened quote's lines are not what was saved: \"%1\", saved \"%2\"").arg(held, saved));
    }
}

void Soak::searchBook(double pick) {
    if (m_savedOrder.empty()) {
        return;
    }
    const QByteArray id = m_savedOrder[std::min(m_savedOrder.size() - 1, size_t(pick * m_savedOrder.size()))];
    const std::optional<QuoteRecord> record = m_book->quote(id);
    if (!record) {
        return;
    }
    log(QStringLiteral("search %1").arg(QString::fromLatin1(record->number())));
    ++m_counts[QStringLiteral("book searches")];
    const QuotePage page = m_book->search(QuoteQuery(QString::fromLatin1(record->number())), 0, 500);
    const bool found =
        std::any_of(page.rows.begin(), page.rows.end(), [&id](const QuoteSummary& row) { return row.id == id; });
    if (!found) {
        violation(QString(),
                  QStringLiteral("a search for %1 does not find it").arg(QString::fromLatin1(record->number())));
    }
}

// Nothing saved is ever missing: every revision saved is in the book with the lines it was saved with.
void Soak::checkBook() {
    for (const auto& [id, lines] : m_saved) {
        const std::optional<QuoteRecord> kept = m_book->quote(id);
        if (!kept) {
            violation(QString(),
                      QStringLiteral("a saved quote is missing from the book: %1").arg(QString::fromLatin1(id)));
            return;
        }
        if (linesText(kept->lines) != linesText(lines)) {
            violation(QString(),
                      QStringLiteral("the book holds other lines than were saved for %1: \"%2\", saved \"%3\"")
                          .arg(QString::fromLatin1(kept->number()), linesText(kept->lines), linesText(lines)));
            return;
        }
    }
}

// ---- The information window

void Soak::openAndCloseInfoWindow(double which, double page) {
    const std::array<const char*, 3> buttons = {"最新通知", "优惠信息", "关于我们"};
    const char* button = buttons[qMin(size_t(which * buttons.size()), buttons.size() - 1)];
    log(QStringLiteral("information window from %1").arg(u(button)));
    QTest::mouseClick(inWindow<QPushButton>(button), Qt::LeftButton);
    QVERIFY2(waitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000),
             "no information window came up");
    QPointer<QWidget> info = QApplication::activeModalWidget();
    QVERIFY(info->isVisible());
    ++m_counts[QStringLiteral("information windows")];
    // While it is open the main window takes no clicks.
    checkWindow();
    if (page < 0.5) {
        const char* other = buttons[qMin(size_t(page * 2 * buttons.size()), buttons.size() - 1)];
        if (auto* pageButton = info->findChild<QPushButton*>(u(other)); pageButton && pageButton->isEnabled()) {
            QTest::mouseClick(pageButton, Qt::LeftButton);
        }
    }
    QTest::qWait(int(page * 100));
    auto* back = info->findChild<QPushButton*>(u("返回"));
    QVERIFY(back != nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY2(waitFor([&info] { return info.isNull(); }, 10000), "the closed information window was not deleted");
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// ---- The catalogue server

void Soak::maybeToggleServer(double chance) {
    if (m_server.state() != QProcess::NotRunning) {
        return;
    }
    if (m_server.exitStatus() != QProcess::NormalExit || m_server.exitCode() != 0) {
        violation(QString(), QStringLiteral("the catalogue server could not be stopped or started: %1")
                                 .arg(QString::fromLocal8Bit(m_server.readAll())));
        return;
    }
    if (chance * kServerOneIn >= 1.0) {
        return;
    }
    m_serverUp = !m_serverUp;
    log(m_serverUp ? QStringLiteral("start the catalogue server") : QStringLiteral("stop the catalogue server"));
    ++m_counts[m_serverUp ? QStringLiteral("server starts") : QStringLiteral("server stops")];
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{m_serverScript, m_serverUp ? QStringLiteral("start") : QStringLiteral("stop"), m_serverDir};
    if (m_serverUp) {
        arguments << m_serverPort;
    }
    // Runs on while the walk goes on. The server must not inherit the browser engine's descriptors: its
    // helper processes live as long as anyone holds them, and they hold the test's output open.
    m_server.setChildProcessModifier([] { ::close_range(3, ~0U, 0); });
    m_server.start(QStringLiteral("bash"), arguments);
}

// ---- What must always hold

void Soak::checkChosenRow(QAbstractItemView* list, int row, bool withModifier) {
    const std::optional<ComponentCategory> category = categoryOfModelList(list->objectName());
    if (!category) {
        return;
    }
    const CategoryInfo& info = categoryInfo(*category);
    const QAbstractItemModel* model = list->model();
    const QString price = model->index(row, 0).data().toString();
    const QString name = model->index(row, 1).data().toString();
    const QString warranty = model->index(row, 2).data().toString();
    if (inWindow<QLabel>(info.priceLabel)->text() != price || inWindow<QLabel>(info.modelLabel)->text() != name ||
        inWindow<QLabel>(info.warrantyLabel)->text() != warranty) {
        violation(withModifier ? u("ctrl-shift-click") : QString(),
                  QStringLiteral("row %1 of %2 was chosen, the summary shows \"%3\"")
                      .arg(row)
                      .arg(list->objectName(), inWindow<QLabel>(info.modelLabel)->text()));
    }
}

void Soak::checkWindow() {
    // The total equals the sum of the shown prices, once no platform load is under way (its loader
    // empties the motherboard and CPU prices first and adds up again at its end).
    // Before anything has been added up both are empty, as the form has them.
    if (inWindow<QAbstractItemView>("平台列表框")->isEnabled()) {
        double sum = 0;
        bool anyPrice = false;
        for (ComponentCategory c : canonicalOrder()) {
            const QByteArray price = labelBytes(inWindow<QLabel>(categoryInfo(c).priceLabel));
            sum += TextToNumber(price);
            anyPrice = anyPrice || !price.isEmpty();
        }
        const QString total = inWindow<QLineEdit>("合计")->text();
        const QString words = inWindow<QLabel>("金额大写")->text();
        const bool neverAdded = total.isEmpty() && words.isEmpty() && !anyPrice;
        if (!neverAdded && toGbk(total) != NumberToText(sum)) {
            violation(
                QString(),
                QStringLiteral("合计 shows \"%1\", the prices add up to %2").arg(total, fromGbk(NumberToText(sum))));
        }
        if (!neverAdded && toGbk(words) != AmountInCapitals(TextToNumber(toGbk(total)))) {
            violation(QString(), QStringLiteral("金额大写 does not say 合计 in words"));
        }
    }

    // The pages out of reach stay so: the hidden settings page always, the motherboard and CPU pages until
    // a platform has loaded.
    auto* tabs = inWindow<QTabWidget>("光驱选择夹");
    if (!tabs->isTabVisible(tabs->currentIndex()) || !tabs->isTabEnabled(tabs->currentIndex())) {
        violation(QString(), QStringLiteral("page %1, which cannot be chosen, is shown").arg(tabs->currentIndex()));
    }

    // The SelectionState equals the summary labels; a platform choice empties the motherboard and CPU rows
    // and their selection entries alike.
    for (ComponentCategory c : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(c);
        const PartChoice& choice = m_state->selection.get(c);
        // The texts only: the identity the choice also carries is not shown.
        const PartChoice shown{labelBytes(inWindow<QLabel>(info.modelLabel)),
                               labelBytes(inWindow<QLabel>(info.priceLabel)),
                               labelBytes(inWindow<QLabel>(info.warrantyLabel))};
        if (shown.modelText != choice.modelText || shown.priceText != choice.priceText ||
            shown.warrantyText != choice.warrantyText) {
            violation(QString(), QStringLiteral("the %1 row shows \"%2\", the selection holds \"%3\"")
                                     .arg(info.code, fromGbk(shown.modelText), fromGbk(choice.modelText)));
        }
    }

    // No list stays disabled once its load has ended: every load ends, so none stays disabled for long.
    const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
    for (QAbstractItemView* list : m_window->findChildren<QAbstractItemView*>()) {
        const QString name = list->objectName();
        if (name.isEmpty()) {
            continue;
        }
        if (list->isEnabled()) {
            m_disabledSince.erase(name);
        } else if (m_disabledSince.emplace(name, now).first->second + kListDisabledLimitMs < now) {
            violation(QString(), QStringLiteral("%1 has been disabled for a minute").arg(name));
        }
    }
}

// ---- Entry: our options out of the arguments, the rest for QtTest

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    g_options.randomStart = std::random_device{}() ^ (quint64(QDateTime::currentMSecsSinceEpoch()) << 16);
    // The test command gives its bounds in the environment; the command line has the last word.
    if (const QByteArray value = qgetenv("VELNOR_SOAK_ACTIONS"); !value.isEmpty()) {
        g_options.actions = value.toInt();
    }
    if (const QByteArray value = qgetenv("VELNOR_SOAK_SECONDS"); !value.isEmpty()) {
        g_options.seconds = value.toInt();
    }
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if ((arg == "--random-start" || arg == "--actions" || arg == "--seconds") && i + 1 < argc) {
            const QByteArray value = argv[++i];
            if (arg == "--random-start") {
                g_options.randomStart = value.toULongLong();
            } else if (arg == "--actions") {
                g_options.actions = value.toInt();
            } else {
                g_options.seconds = value.toInt();
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(restCount, rest.data());
    // As the program sets it.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    Soak soak;
    return QTest::qExec(&soak, restCount, rest.data());
}

#include "tst_soak.moc"
