// The keyboard in the program as main() builds it (browser pane and all), against the demo services: where it
// starts, that a list keeps it through its load whatever the window's activation does meanwhile, and how the
// quote editor's boxes are walked. Clicks and keys go through the X server where the window's activation matters.
#include "program_harness.h"

#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "ui/main/choice_list_view.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QWebEngineView>

using namespace velnor;

namespace {

constexpr int kLoadTimeoutMs = 15000;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Where the keyboard sends keys: the focus widget, or the active window when nothing has the focus.
QWidget* keyboardTarget() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : QApplication::activeWindow();
}

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus == nullptr ? u("(nothing)") : focus->objectName() + u(" ") + focus->metaObject()->className();
}

// Digits as keys; Chinese as an input method commits it.
void typeText(const QString& text) {
    if (text == QString::fromLatin1(text.toLatin1())) {
        QTest::keyClicks(keyboardTarget(), text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(keyboardTarget(), &commit);
}

QPoint rowCenter(const ChoiceListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Input through the X server, as a person gives it: the window's activation follows from it as it does for them.
bool xdotool(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
bool realClick(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    return xdotool({u("mousemove"), QString::number(global.x()), QString::number(global.y()), u("click"), u("1")});
}
bool realKey(const char* key) {
    return xdotool({u("key"), u(key)});
}

} // namespace

class TestProgramKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsOnThePlatformList();
    void platformListKeepsTheKeyboardThroughItsLoad_data();
    void platformListKeepsTheKeyboardThroughItsLoad();
    void editorBoxes_data();
    void editorBoxes();
    void totalsTakeNoTyping_data();
    void totalsTakeNoTyping();
};

void TestProgramKeys::initTestCase() {
    initCatalogueLibrary();
    QVERIFY2(xdotool({u("version")}), "xdotool is missing (scripts/install-packages)");
}

// The first key a user presses goes to the platform list: Down chooses the first platform.
void TestProgramKeys::startsOnThePlatformList() {
    ProgramUnderTest program(deploymentDefaults());
    QVERIFY(program.started());
    auto* platforms = program.find<ChoiceListView>(u("平台列表框"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(platforms));
    QTest::keyClick(keyboardTarget(), Qt::Key_Down);
    QCOMPARE(platforms->currentText(0), platforms->rowText(0, 0));
}

void TestProgramKeys::platformListKeepsTheKeyboardThroughItsLoad_data() {
    QTest::addColumn<QString>("activation"); // the window's activation when the platform is clicked
    QTest::addColumn<bool>("waitForShopPage");
    QTest::newRow("window active, clicked as the lists are in") << u("active") << false;
    QTest::newRow("window active, clicked once the shop's page is in") << u("active") << true;
    // The window comes up without the keyboard (no window manager gives it, or the user is still typing
    // elsewhere): the click on a platform is what makes it active.
    QTest::newRow("window made active by the click") << u("by the click") << false;
    QTest::newRow("window made active by the click, shop's page in") << u("by the click") << true;
}

// The first platform clicked after start-up, then Down once the load is over: the next platform is chosen.
void TestProgramKeys::platformListKeepsTheKeyboardThroughItsLoad() {
    QFETCH(QString, activation);
    QFETCH(bool, waitForShopPage);
    ProgramUnderTest program(deploymentDefaults());
    if (activation == u("by the click")) {
        QVERIFY(QTest::qWaitForWindowExposed(program.window()));
        QTRY_VERIFY_WITH_TIMEOUT(program.find<QLabel>(u("数据加载"))->isHidden(), kLoadTimeoutMs);
        QVERIFY(QApplication::activeWindow() == nullptr);
    } else {
        QVERIFY(program.started());
    }
    auto* platforms = program.find<ChoiceListView>(u("平台列表框"));
    QVERIFY(platforms->rowCount() >= 3);
    if (waitForShopPage) {
        auto* browser = program.find<QWebEngineView>(u("超文本浏览框2"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->isVisible() && !browser->title().isEmpty(), kLoadTimeoutMs);
    }

    QVERIFY(realClick(platforms->viewport(), rowCenter(platforms, 0)));
    QTRY_COMPARE(platforms->currentText(0), platforms->rowText(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadTimeoutMs);
    QTRY_VERIFY(QApplication::activeWindow() == program.window());
    QCoreApplication::processEvents();
    QVERIFY2(QApplication::focusWidget() == platforms, qPrintable(focusName()));

    QVERIFY(realKey("Down"));
    QTRY_COMPARE(platforms->currentText(0), platforms->rowText(1, 0));
    QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadTimeoutMs);
    QVERIFY(realKey("Down"));
    QTRY_COMPARE(platforms->currentText(0), platforms->rowText(2, 0));
}

void TestProgramKeys::editorBoxes_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("keys"); // a key name, or text to type
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("texts"); // what each of `boxes` holds afterwards
    const auto keys = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* k : list) {
            out << u(k);
        }
        return out;
    };
    QTest::newRow("Enter to the next line's retail price")
        << u("主板价格1") << keys({"1899", "Enter", "777"}) << keys({"主板价格1", "cpu价格1"}) << keys({"1899", "777"});
    QTest::newRow("the keypad's Enter too") << u("主板价格1") << keys({"1899", "KeypadEnter", "777"})
                                            << keys({"主板价格1", "cpu价格1"}) << keys({"1899", "777"});
    QTest::newRow("Down down the quantities, replacing what is there")
        << u("主板数量") << keys({"2", "Down", "3", "Down", "4"}) << keys({"主板数量", "cpu数量", "硬盘数量"})
        << keys({"2", "3", "4"});
    QTest::newRow("Up to the line above")
        << u("硬盘价格1") << keys({"300", "Up", "200", "Up", "100"}) << keys({"主板价格1", "cpu价格1", "硬盘价格1"})
        << keys({"100", "200", "300"});
    QTest::newRow("Enter past the cooler to the speakers") << u("散热器价格1") << keys({"99", "Enter", "199"})
                                                           << keys({"散热器价格1", "音箱价格1"}) << keys({"99", "199"});
    QTest::newRow("Enter on the last line stays, and typing replaces")
        << u("音箱价格1") << keys({"5", "Enter", "6"}) << keys({"音箱价格1"}) << keys({"6"});
    QTest::newRow("Up on the first line stays")
        << u("主板数量") << keys({"2", "Up", "3"}) << keys({"主板数量"}) << keys({"3"});
    // Tab keeps its order across the line: from a retail price to the next line's quantity, selected.
    QTest::newRow("Tab keeps its order") << u("主板价格1") << keys({"1499", "Tab", "2"})
                                         << keys({"主板价格1", "cpu数量", "cpu价格1"}) << keys({"1499", "2", ""});
    QTest::newRow("Enter through the extra information")
        << u("编辑框1") << keys({"店名", "Enter", "电话", "Down", "传真"}) << keys({"编辑框1", "编辑框2", "编辑框3"})
        << keys({"店名", "电话", "传真"});
}

// In the editor opened from the program's window, keys typed into the boxes land where a salesperson expects.
void TestProgramKeys::editorBoxes() {
    QFETCH(QString, start);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, texts);
    ProgramUnderTest program(deploymentDefaults());
    QVERIFY(program.started());
    QTest::keyClick(program.window(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(currentQuoteEditor() != nullptr);
    QuoteEditorWindow* editor = currentQuoteEditor();
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    auto* first = editor->findChild<QLineEdit*>(start);
    QVERIFY(first);
    first->setFocus(Qt::MouseFocusReason);
    first->selectAll();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first));

    for (const QString& key : keys) {
        if (key == u("Enter")) {
            QTest::keyClick(keyboardTarget(), Qt::Key_Return);
        } else if (key == u("KeypadEnter")) {
            QTest::keyClick(keyboardTarget(), Qt::Key_Enter, Qt::KeypadModifier);
        } else if (key == u("Down") || key == u("Up") || key == u("Tab")) {
            QTest::keyClick(keyboardTarget(), key == u("Down") ? Qt::Key_Down
                                              : key == u("Up") ? Qt::Key_Up
                                                               : Qt::Key_Tab);
        } else {
            typeText(key);
        }
    }
    for (int i = 0; i < boxes.size(); ++i) {
        auto* box = editor->findChild<QLineEdit*>(boxes[i]);
        QVERIFY2(box, qPrintable(boxes[i]));
        QCOMPARE(box->text(), texts[i]);
    }
}

void TestProgramKeys::totalsTakeNoTyping_data() {
    QTest::addColumn<bool>("inEditor");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("tabFrom"); // the control before it in the tab order (as the form is built)
    QTest::addColumn<bool>("backwards");
    QTest::newRow("main window 合计") << false << u("合计") << u("最新通知") << true;
    QTest::newRow("editor 合计") << true << u("合计") << u("音箱价格1") << false;
    QTest::newRow("editor 合计1") << true << u("合计1") << u("音箱价格1") << false;
    QTest::newRow("editor 利润") << true << u("利润") << u("音箱价格1") << false;
}

// A total is computed: keys typed into it change nothing, and Tab passes it by. A click still selects it.
void TestProgramKeys::totalsTakeNoTyping() {
    QFETCH(bool, inEditor);
    QFETCH(QString, total);
    QFETCH(QString, tabFrom);
    QFETCH(bool, backwards);
    ProgramUnderTest program(deploymentDefaults());
    QVERIFY(program.started());
    QWidget* window = program.window();
    if (inEditor) {
        program.state().selection.set(ComponentCategory::Yx, "S", "35", "");
        QTest::keyClick(program.window(), Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(currentQuoteEditor() != nullptr);
        window = currentQuoteEditor();
        QTRY_COMPARE(window->findChild<QLineEdit*>(u("合计"))->text(), u("35"));
    } else {
        program.find<ChoiceListView>(u("平台列表框"))->chooseRow(0);
        QTRY_VERIFY_WITH_TIMEOUT(!program.find<QLineEdit>(u("合计"))->text().isEmpty(), kLoadTimeoutMs);
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* box = window->findChild<QLineEdit*>(total);
    QVERIFY(box);
    const QString shown = box->text();

    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
    QTest::keyClicks(box, u("9999"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->text(), shown);

    auto* from = window->findChild<QWidget*>(tabFrom);
    QVERIFY(from);
    from->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), from);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(keyboardTarget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY2(QApplication::focusWidget() != box, qPrintable(focusName()));
    }
}

VELNOR_PROGRAM_TEST_MAIN(TestProgramKeys)
#include "tst_program_keys.moc"
