// The buttons' keys: each does what a click on its own button does, and its tooltip names it.
#include "book/quote_book.h"
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "ui/common/dialogs.h"
#include "ui/main/main_window.h"
#include "ui/quote/open_quote_editor.h"
#include "ui/quote/quote_editor_window.h"
#include "ui/quote/quote_keys.h"
#include "ui/quote/quote_printing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velnor;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Keeps what a printout writes.
class TextLog : public QuoteTextSink {
public:
    explicit TextLog(std::shared_ptr<QByteArrayList> texts) : m_texts(std::move(texts)) {}
    bool beginJob(QWidget*) override {
        m_texts->append("<job>");
        return true;
    }
    void writeText(int x, int y, const QByteArray& text) override {
        m_texts->append(QByteArray::number(x) + "," + QByteArray::number(y) + " " + text);
    }
    void endJob() override { m_texts->append("</job>"); }

private:
    std::shared_ptr<QByteArrayList> m_texts;
};

} // namespace

class TestButtonShortcuts : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void editorKeys_data();
    void editorKeys();
    void keysAreDistinct();
    void mainWindowEditorKey();
    void bookKeysAreDistinct();

private:
    // Everything a button of the editor can change outside the window, after one action.
    QByteArray effectOf(QuoteEditorWindow& editor, const std::function<void()>& action);

    Deployment m_deployment = deploymentDefaults();
};

QByteArray TestButtonShortcuts::effectOf(QuoteEditorWindow& editor, const std::function<void()>& action) {
    Dialogs::TestAnswers answers;
    Dialogs::setTestAnswers(&answers);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    answers.savePaths.push_back(path);
    auto printed = std::make_shared<QByteArrayList>();
    editor.setPrintSink(std::make_unique<TextLog>(printed));
    QGuiApplication::clipboard()->setText(u("before"));

    action();

    Dialogs::setTestAnswers(nullptr);
    QFile saved(path);
    const QByteArray file = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    QByteArray effect = "clipboard: " + toGbk(QGuiApplication::clipboard()->text()) + "\nfile: " + file +
                        "\nprinted: " + printed->join('\n') + "\nmessages:";
    for (const Dialogs::MessageRecord& m : answers.messages) {
        effect += " " + toGbk(m.title);
    }
    return effect;
}

void TestButtonShortcuts::editorKeys_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("key");
    // Copy C, save S, print P. The usual Ctrl+S and Ctrl+P give the customer's (retail) version, never the shop's
    // costs and margin; Ctrl+Alt the full one; Ctrl+Shift the cost one. Copying: Ctrl+Shift cost, Ctrl+Alt retail.
    QTest::newRow("复制成本清单") << u("复制成本清单") << QKeySequence(u("Ctrl+Shift+C"));
    QTest::newRow("复制零售清单") << u("复制零售清单") << QKeySequence(u("Ctrl+Alt+C"));
    QTest::newRow("保存全部") << u("保存全部") << QKeySequence(u("Ctrl+Alt+S"));
    QTest::newRow("保存成本清单") << u("保存成本清单") << QKeySequence(u("Ctrl+Shift+S"));
    QTest::newRow("保存零售清单") << u("保存零售清单") << QKeySequence(u("Ctrl+S"));
    QTest::newRow("打印全部") << u("打印全部") << QKeySequence(u("Ctrl+Alt+P"));
    QTest::newRow("打印成本价") << u("打印成本价") << QKeySequence(u("Ctrl+Shift+P"));
    QTest::newRow("打印零售价") << u("打印零售价") << QKeySequence(u("Ctrl+P"));
    QTest::newRow("复制为图片") << u("复制为图片") << QKeySequence(u("Ctrl+I"));
}

// Pressed while the user is typing a retail price: the key acts on the quote as the click does, and the box
// keeps its text.
void TestButtonShortcuts::editorKeys() {
    QFETCH(QString, button);
    QFETCH(QKeySequence, key);
    SelectionState selection;
    selection.set(ComponentCategory::Zb, gbk("M-1"), gbk("599"), gbk("三年"));
    selection.set(ComponentCategory::Yx, gbk("漫步者"), gbk("99"), gbk("半年"));
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    editor.refreshFromSelection();
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    auto* retail = editor.findChild<QLineEdit*>(u("主板价格1"));
    retail->setFocus();
    QTest::keyClicks(retail, QStringLiteral("650"));
    editor.refreshFromSelection();

    auto* push = editor.findChild<QPushButton*>(button);
    QVERIFY(push);
    QCOMPARE(push->shortcut(), key);
    QVERIFY2(push->toolTip().contains(key.toString(QKeySequence::NativeText)), qPrintable(push->toolTip()));
    QVERIFY(push->toolTip().contains(button));

    // A key clicks its button as a short press, so the click follows a moment later.
    const QByteArray byKey = effectOf(editor, [&] {
        QSignalSpy clicked(push, &QPushButton::clicked);
        QTest::keySequence(retail, key);
        QTRY_COMPARE(clicked.count(), 1);
    });
    const QByteArray byClick = effectOf(editor, [&] { push->click(); });
    QVERIFY2(byClick.contains("M-1"), byClick.constData());
    QCOMPARE(byKey, byClick);
    QCOMPARE(retail->text(), QStringLiteral("650"));
}

// Two buttons on one key would make the key do one of them at random.
void TestButtonShortcuts::keysAreDistinct() {
    SelectionState selection;
    QuoteEditorWindow editor(m_deployment, selection, SharedTexts{});
    QSet<QString> keys;
    int withKey = 0;
    for (QAbstractButton* button : editor.findChildren<QAbstractButton*>()) {
        if (!button->shortcut().isEmpty()) {
            ++withKey;
            keys.insert(button->shortcut().toString());
        }
    }
    // Copy, save and print in three kinds each, the picture (Ctrl+I) and the preview (Ctrl+F2).
    QCOMPARE(withKey, 10);
    QCOMPARE(keys.size(), 10);
    // Keys the main window gives other work, and the editing keys of a text box, are left alone.
    for (const char* taken :
         {"Ctrl+F", "Ctrl+PgUp", "Ctrl+PgDown", "Ctrl+Tab", "Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+A", "Ctrl+Z"}) {
        QVERIFY2(!keys.contains(QString::fromLatin1(taken)), taken);
    }
}

void TestButtonShortcuts::mainWindowEditorKey() {
    Deployment deployment = m_deployment;
    deployment.dbPort = "1"; // nothing to load for this
    SelectionState selection;
    SharedTexts shared;
    MainWindow window(deployment, selection, shared);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* button = window.findChild<QPushButton*>(u("编辑器"));
    QVERIFY(button);
    const QKeySequence key(u("Ctrl+E"));
    QCOMPARE(button->shortcut(), key);
    QCOMPARE(button->toolTip(), u("清单编辑器 (Ctrl+E)"));
    QCOMPARE(button->text(), u("清单编辑器"));
    QVERIFY(!currentQuoteEditor());

    QTest::keySequence(&window, key);
    QTRY_VERIFY(currentQuoteEditor());
    QPointer<QuoteEditorWindow> editor = currentQuoteEditor();
    QVERIFY(editor->isVisible());
    editor->close();
    QTRY_VERIFY(editor.isNull());
}

// Every key of a window, a button's or a shortcut's, with what it is for.
QMultiMap<QString, QString> windowKeys(QWidget* window) {
    QMultiMap<QString, QString> keys;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->shortcut().isEmpty()) {
            keys.insert(button->shortcut().toString(), button->objectName());
        }
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        keys.insert(shortcut->key().toString(), QStringLiteral("shortcut"));
    }
    return keys;
}

// The quote book's keys are there in both windows, on keys nothing else of the window takes; in the editor they
// raise the requests the main window answers.
void TestButtonShortcuts::bookKeysAreDistinct() {
    Deployment deployment = m_deployment;
    deployment.dbPort = "1";
    QTemporaryDir dir;
    QuoteBook book(bookSettingsFrom(deployment, dir.filePath(u("quotes.sqlite"))));
    SelectionState selection;
    SharedTexts shared;
    MainWindow window(deployment, selection, shared);
    window.setQuoteBook(&book);
    QuoteEditorWindow editor(deployment, selection, shared);

    const QMultiMap<QString, QString> mainKeys = windowKeys(&window);
    const QMultiMap<QString, QString> editorKeys = windowKeys(&editor);
    for (const QKeySequence& key : {saveToBookKey(), newQuoteKey(), openBookKey(), restoreWorkingQuoteKey()}) {
        QVERIFY2(mainKeys.count(key.toString()) == 1, qPrintable(key.toString()));
    }
    for (const QKeySequence& key : {saveToBookKey(), newQuoteKey()}) {
        QVERIFY2(editorKeys.count(key.toString()) == 1, qPrintable(key.toString()));
    }
    for (const QMultiMap<QString, QString>* keys : {&mainKeys, &editorKeys}) {
        for (const QString& key : keys->uniqueKeys()) {
            QVERIFY2(keys->count(key) == 1, qPrintable(key));
        }
    }
    QCOMPARE(QSet<QString>({saveToBookKey().toString(), newQuoteKey().toString(), openBookKey().toString(),
                            restoreWorkingQuoteKey().toString()})
                 .size(),
             4);

    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QSignalSpy save(&editor, &QuoteEditorWindow::saveToBookRequested);
    QSignalSpy next(&editor, &QuoteEditorWindow::newQuoteRequested);
    QTest::keySequence(editor.findChild<QLineEdit*>(u("主板价格1")), saveToBookKey());
    QTest::keySequence(editor.findChild<QLineEdit*>(u("主板价格1")), newQuoteKey());
    QCOMPARE(save.count(), 1);
    QCOMPARE(next.count(), 1);
}

QTEST_MAIN(TestButtonShortcuts)
#include "tst_button_shortcuts.moc"
