// The toolkit's own dialogs speak the user's language, with Chinese where Qt has no translation for it: the
// message box of 复制成功, the save dialog, its replace question and the print dialog, opened through the
// program's dialog wrappers as the program opens them, on the application set up as main() sets it up.
// VELNOR_SCREENSHOT_DIR, when set, receives a picture of every dialog seen.
#include "program_harness.h"

#include "ui/common/dialogs.h"
#include "ui/common/toolkit_translations.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace velnor;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// What a dialog showed: its buttons' and labels' texts, mnemonics taken out ("保存(&S)" reads "保存(S)").
struct Seen {
    QStringList buttons;
    QStringList labels;
    QStringList types; // the file dialog's type column
    QString all() const { return (buttons + labels).join(u(" | ")); }
};

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// Runs `open`, which shows a modal dialog through a wrapper and waits for it; reads the dialog once it is on the
// screen, keeps a picture of it when asked to, and closes it.
Seen readDialog(const QString& picture, const std::function<void()>& open) {
    Seen seen;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll.stop();
        QTest::qWait(300); // laid out and painted
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                seen.buttons << plain(button->text());
            }
        }
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                seen.labels << plain(label->text());
            }
        }
        if (auto* files = dialog->findChild<QTreeView*>(u("treeView"))) {
            const QAbstractItemModel* model = files->model();
            for (int r = 0; r < model->rowCount(files->rootIndex()); ++r) {
                seen.types << model->index(r, 2, files->rootIndex()).data().toString();
            }
        }
        const QString folder = qEnvironmentVariable("VELNOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            dialog->grab().save(QDir(folder).filePath(picture + u(".png")));
        }
        dialog->done(QDialog::Rejected);
    });
    poll.start();
    open();
    return seen;
}

} // namespace

class TestToolkitTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void translationFiles_data();
    void translationFiles();
    void theProgramStartsInTheUsersLanguage();
    void dialogs_data();
    void dialogs();
};

void TestToolkitTexts::initTestCase() {
    Dialogs::setTestAnswers(nullptr); // the real dialogs
}

void TestToolkitTexts::cleanupTestCase() {
    installToolkitTranslations(QLocale::system());
}

void TestToolkitTexts::translationFiles_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("files"); // file names in Qt's translations folder
    const QStringList chinese{u("qt_zh_CN.qm"), u("qtwebengine_zh_CN.qm")};
    QTest::newRow("Chinese") << u("zh_CN") << chinese;
    QTest::newRow("English: Qt's own texts") << u("en_US") << QStringList();
    QTest::newRow("English of another country") << u("en_GB") << QStringList();
    QTest::newRow("no language set (C locale): Chinese") << u("C") << chinese;
    QTest::newRow("a language Qt does not translate: Chinese") << u("sw_KE") << chinese;
    QTest::newRow("German") << u("de_DE") << QStringList{u("qt_de.qm"), u("qtwebengine_de.qm")};
    // Qt translates its dialogs into Traditional Chinese but not its browser menu: that one falls back.
    QTest::newRow("Traditional Chinese") << u("zh_TW") << QStringList{u("qt_zh_TW.qm"), u("qtwebengine_zh_CN.qm")};
}

void TestToolkitTexts::translationFiles() {
    QFETCH(QString, locale);
    QFETCH(QStringList, files);
    QStringList names;
    for (const QString& file : toolkitTranslationFiles(QLocale(locale))) {
        names << QFileInfo(file).fileName();
    }
    QCOMPARE(names, files);
    // A machine without Qt's translations: nothing to load, and nothing goes wrong.
    QTemporaryDir empty;
    QCOMPARE(toolkitTranslationFiles(QLocale(locale), empty.path()), QStringList());
}

// Run with LANG=zh_CN.UTF-8 (tests/app/CMakeLists.txt): the program's set-up, done by main, speaks Chinese.
void TestToolkitTexts::theProgramStartsInTheUsersLanguage() {
    QCOMPARE(QLocale::system().name(), u("zh_CN"));
    const Seen seen =
        readDialog(u("startup-message"), [] { Dialogs::information(nullptr, u("复制成功"), u("复制成功")); });
    QVERIFY2(seen.buttons.contains(u("确定")), qPrintable(seen.all()));
}

void TestToolkitTexts::dialogs_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("ok");      // the message box's one button
    QTest::addColumn<QString>("save");    // the save dialog's accept button
    QTest::addColumn<QString>("cancel");  // and its cancel button
    QTest::addColumn<QString>("replace"); // a part of the replace question
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("print");  // the print dialog's accept button
    QTest::addColumn<QString>("folder"); // a folder's type in the save dialog's listing
    const QStringList chinese{u("确定"), u("保存(S)"), u("取消"), u("已存在"), u("是(Y)"), u("打印(P)"), u("文件夹")};
    const QStringList english{u("OK"), u("Save"), u("Cancel"), u("already exists"), u("Yes"), u("Print"), u("Folder")};
    const auto row = [](const char* name, const char* locale, const QStringList& t) {
        QTest::newRow(name) << u(locale) << t[0] << t[1] << t[2] << t[3] << t[4] << t[5] << t[6];
    };
    row("zh_CN", "zh_CN", chinese);
    row("en_US", "en_US", english);
    row("C locale: Chinese", "C", chinese);
}

// Each dialog as the program opens it, in the language the locale gives.
void TestToolkitTexts::dialogs() {
    QFETCH(QString, locale);
    QFETCH(QString, ok);
    QFETCH(QString, save);
    QFETCH(QString, cancel);
    QFETCH(QString, replace);
    QFETCH(QString, yes);
    QFETCH(QString, print);
    QFETCH(QString, folder);
    installToolkitTranslations(QLocale(locale));
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const Seen message = readDialog(locale + u("-message"), [&] {
        Dialogs::information(&window, u("复制成功"), u("复制成功，可将清单粘贴到记事本。"));
    });
    QVERIFY2(message.buttons == QStringList{ok}, qPrintable(message.all()));

    const Dialogs::SaveFileRequest request{
        u("请选择保存位置及路径"), {u("文本文件(*.txt)"), u("所有文件(*.*)")}, u("txt"), u("电脑配置单")};
    const Seen saveDialog =
        readDialog(locale + u("-save"), [&] { QVERIFY(!Dialogs::saveFileName(&window, request).has_value()); });
    QVERIFY2(saveDialog.buttons.contains(save), qPrintable(saveDialog.all()));
    QVERIFY2(saveDialog.buttons.contains(cancel), qPrintable(saveDialog.all()));
    // It opens in the working folder, which holds folders.
    QVERIFY2(saveDialog.types.contains(folder), qPrintable(saveDialog.types.join(u(", "))));

    QTemporaryDir dir;
    const QString existing = dir.filePath(u("报价.txt"));
    const Seen question = readDialog(locale + u("-replace"),
                                     [&] { QVERIFY(!Dialogs::confirmReplace(&window, request.title, existing)); });
    QVERIFY2(question.labels.join(QLatin1Char(' ')).contains(replace), qPrintable(question.all()));
    QVERIFY2(question.buttons.contains(yes), qPrintable(question.all()));

    QPrinter printer;
    const Seen printDialog = readDialog(locale + u("-print"), [&] { QVERIFY(!Dialogs::print(&window, printer)); });
    QVERIFY2(printDialog.buttons.contains(print), qPrintable(printDialog.all()));
    QVERIFY2(printDialog.buttons.contains(cancel), qPrintable(printDialog.all()));
}

VELNOR_PROGRAM_TEST_MAIN(TestToolkitTexts)
#include "tst_toolkit_texts.moc"
