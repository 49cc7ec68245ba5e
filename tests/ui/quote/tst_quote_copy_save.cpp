#include "deployment_defaults.h"
#include "model/gbk.h"
#include "ui/common/dialogs.h"
#include "ui/quote/quote_editor_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velnor;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

void click(QObject* window, const char* button) {
    window->findChild<QPushButton*>(u(button))->click();
}
void setBox(QObject* window, const char* name, const QString& text) {
    window->findChild<QLineEdit*>(u(name))->setText(text);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A child test run's outcome without the browser engine's chatter.
QByteArray testVerdictLines(const QByteArray& output) {
    QByteArrayList kept;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("FAIL") || line.startsWith("   ") || line.startsWith("Totals") || line.startsWith("SKIP")) {
            kept << line;
        }
    }
    return kept.join('\n');
}

const char* const kSaveFailedTitle = "信息：";
const char* const kSaveFailedText = "文件保存失败,请检查是否对目标磁盘的写权限!";
const char* const kUnprivilegedDirVar = "VELNOR_TEST_UNPRIVILEGED_DIR";
const char* const kGtkDirVar = "VELNOR_TEST_GTK_SAVE_DIR";
const char* const kGtkReplaceVar = "VELNOR_TEST_GTK_REPLACE";

} // namespace

class TestQuoteCopySave : public QObject {
    Q_OBJECT
private:
    Deployment m_deployment = deploymentDefaults();
    Dialogs::TestAnswers m_answers;
    SelectionState m_selection;
    std::unique_ptr<QuoteEditorWindow> m_editor;

private slots:
    void init();
    void cleanup();
    void copyPutsDocumentOnClipboard_data();
    void copyPutsDocumentOnClipboard();
    void copySmallQuoteExactly();
    void copyTwiceKeepsSecond();
    void realCopyMessageBox();
    void copyBeforeFirstTick();
    void saveWritesDocument_data();
    void saveWritesDocument();
    void saveTwiceReplaces();
    void saveKeepsCatalogueBytes();
    void saveCancelledTouchesNothing();
    void replaceOnlyTheConfirmedFile_data();
    void replaceOnlyTheConfirmedFile();
    void realSaveDialogTakesQuoteAtConfirm();
    void qtDialogAsksAboutTheFinalName_data();
    void qtDialogAsksAboutTheFinalName();
    void gtkDialogAsksAboutTheFinalName_data();
    void gtkDialogAsksAboutTheFinalName();
    void gtkDialogSave(); // run by gtkDialogAsksAboutTheFinalName in a process with the GTK platform theme
    void saveIntoMissingFolderFails();
    void saveFailingMidwayKeepsOldFile();
    void saveIntoFullFileSystem_data();
    void saveIntoFullFileSystem();
    void folderRemovedWhileDialogOpen_data();
    void folderRemovedWhileDialogOpen();
    void readOnlyEarlierQuoteKept();
    void saveWithoutPermissionKeepsOldFile();
    void unprivilegedSave(); // run by saveWithoutPermissionKeepsOldFile as another user
    void suggestedNameFollowsBookQuote_data();
    void suggestedNameFollowsBookQuote();
};

void TestQuoteCopySave::init() {
    m_answers = Dialogs::TestAnswers{};
    Dialogs::setTestAnswers(&m_answers);
    m_selection = SelectionState{};
    m_selection.set(ComponentCategory::Zb, gbk("M-1"), gbk("599"), gbk("三年"));
    m_selection.set(ComponentCategory::Xsq, gbk("显示器 27寸"), gbk("1299"), gbk("一年"));
    m_selection.set(ComponentCategory::Yx, gbk("漫步者"), gbk("99"), gbk("半年"));
    m_editor = std::make_unique<QuoteEditorWindow>(m_deployment, m_selection, SharedTexts{});
    setBox(m_editor.get(), "主板价格1", u("650"));
    setBox(m_editor.get(), "音箱数量", u("２ "));
    m_editor->refreshFromSelection();
}

void TestQuoteCopySave::cleanup() {
    m_editor.reset();
    Dialogs::setTestAnswers(nullptr);
}

void TestQuoteCopySave::copyPutsDocumentOnClipboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<DocumentKind>("kind");
    QTest::newRow("cost") << u("复制成本清单") << DocumentKind::CostList;
    QTest::newRow("retail") << u("复制零售清单") << DocumentKind::RetailList;
}

void TestQuoteCopySave::copyPutsDocumentOnClipboard() {
    QFETCH(QString, button);
    QFETCH(DocumentKind, kind);
    QGuiApplication::clipboard()->setText(u("earlier content"));
    m_editor->findChild<QPushButton*>(button)->click();
    const QByteArray expected = renderCopyLayout(kind, m_editor->displayedSheet());
    QVERIFY(expected.contains(gbk("M-1")));
    QCOMPARE(toGbk(QGuiApplication::clipboard()->text()), expected);
    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].title, u("复制成功"));
    QCOMPARE(m_answers.messages[0].text, u("复制成功，可将清单粘贴到记事本。"));
    QCOMPARE(m_answers.saveRequests.size(), size_t(0));
}

void TestQuoteCopySave::copySmallQuoteExactly() {
    click(m_editor.get(), "复制零售清单");
    // Retail prices, the quantities exactly as typed, the total as the editor shows it.
    const QString expected = u("主板：\t1X 650\tM-1\r\n"
                               "CPU：\t1X \t\r\n"
                               "硬盘：\t1X \t\r\n"
                               "内存：\t1X \t\r\n"
                               "显卡：\t1X \t\r\n"
                               "光驱：\t1X \t\r\n"
                               "机箱：\t1X \t\r\n"
                               "电源：\t1X \t\r\n"
                               "显示器：1X \t显示器 27寸\r\n"
                               "键鼠：\t1X \t\r\n"
                               "散热器：1X \t\r\n"
                               "音箱：\t２ X \t漫步者\r\n"
                               "以上清单总价：650");
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    click(m_editor.get(), "复制成本清单");
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(u("\r\n以上清单总价：2096")));
}

void TestQuoteCopySave::copyTwiceKeepsSecond() {
    click(m_editor.get(), "复制成本清单");
    const QString first = QGuiApplication::clipboard()->text();
    setBox(m_editor.get(), "主板数量", u("3"));
    click(m_editor.get(), "复制成本清单");
    const QString second = QGuiApplication::clipboard()->text();
    QVERIFY(first != second);
    QVERIFY(second.startsWith(u("主板：\t3X 599\tM-1\r\n")));
    QCOMPARE(toGbk(second), renderCopyLayout(DocumentKind::CostList, m_editor->displayedSheet()));
    QCOMPARE(m_answers.messages.size(), size_t(2));
}

// The message as the user meets it: modal for the whole application, one OK button, no icon.
void TestQuoteCopySave::realCopyMessageBox() {
    Dialogs::setTestAnswers(nullptr);
    struct Seen {
        bool box = false;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::Information;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        seen = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->windowModality()};
        box->button(QMessageBox::Ok)->click();
    });
    click(m_editor.get(), "复制零售清单");
    QVERIFY(seen.box);
    QCOMPARE(seen.title, u("复制成功"));
    QCOMPARE(seen.text, u("复制成功，可将清单粘贴到记事本。"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(u("主板：\t1X 650\tM-1\r\n")));
}

// Within the first second the editor still shows its empty form, and the copy takes just that, although a
// choice is waiting in the selection; its total is that of the lines it lists.
void TestQuoteCopySave::copyBeforeFirstTick() {
    QuoteEditorWindow fresh(m_deployment, m_selection, SharedTexts{});
    fresh.findChild<QPushButton*>(u("复制成本清单"))->click();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.startsWith(u("主板：\t1X \t\r\nCPU：\t1X \t\r\n")));
    QVERIFY(copied.endsWith(u("音箱：\t1X \t\r\n以上清单总价：0")));
    QVERIFY(!copied.contains(u("M-1")));
}

void TestQuoteCopySave::saveWritesDocument_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<QString>("folder"); // under a scratch folder
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("savedName");
    QTest::newRow("full, no extension") << u("保存全部") << DocumentKind::FullList << QString() << u("报价")
                                        << u("报价.txt");
    QTest::newRow("cost, .txt") << u("保存成本清单") << DocumentKind::CostList << QString() << u("a.txt") << u("a.txt");
    QTest::newRow("retail, other extension")
        << u("保存零售清单") << DocumentKind::RetailList << QString() << u("b.doc") << u("b.doc");
    // A dot ends the name as typed: the dialog asked about replacing this very file.
    QTest::newRow("cost, trailing dot") << u("保存成本清单") << DocumentKind::CostList << QString() << u("报价.")
                                        << u("报价.");
    // Only the file's own name counts: dots in the folders above it do not.
    QTest::newRow("full, no extension, in a home with a dot")
        << u("保存全部") << DocumentKind::FullList << u("li.wei") << u("报价") << u("报价.txt");
    QTest::newRow("cost, folders with dots and a trailing one")
        << u("保存成本清单") << DocumentKind::CostList << u("v1.2/客户.王/旧.") << u("方案") << u("方案.txt");
    QTest::newRow("retail, .txt in a dotted folder")
        << u("保存零售清单") << DocumentKind::RetailList << u("li.wei") << u("a.txt") << u("a.txt");
}

void TestQuoteCopySave::saveWritesDocument() {
    QFETCH(QString, button);
    QFETCH(DocumentKind, kind);
    QFETCH(QString, folder);
    QFETCH(QString, typedName);
    QFETCH(QString, savedName);
    QTemporaryDir scratch;
    const QDir dir(folder.isEmpty() ? scratch.path() : scratch.filePath(folder));
    QVERIFY(QDir().mkpath(dir.path()));
    m_answers.savePaths.push_back(dir.filePath(typedName));
    m_editor->findChild<QPushButton*>(button)->click();

    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList{savedName});
    const QByteArray expected = renderFileLayout(kind, m_editor->displayedSheet(), shopFooterFrom(m_deployment));
    QVERIFY(expected.contains(gbk("显示器 27寸")));
    QCOMPARE(readAll(dir.filePath(savedName)), expected);
    QCOMPARE(m_answers.messages.size(), size_t(0));

    QCOMPARE(m_answers.saveRequests.size(), size_t(1));
    const Dialogs::SaveFileRequest& request = m_answers.saveRequests[0];
    QCOMPARE(request.title, u("请选择保存位置及路径"));
    QCOMPARE(request.nameFilters, (QStringList{u("文本文件(*.txt)"), u("所有文件(*.*)")}));
    QCOMPARE(request.defaultSuffix, u("txt"));
    QCOMPARE(request.defaultName, u("电脑配置单"));
}

void TestQuoteCopySave::saveTwiceReplaces() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    m_answers.savePaths = {path, path};
    click(m_editor.get(), "保存成本清单");
    const QByteArray first = readAll(path);
    setBox(m_editor.get(), "主板数量", u("2"));
    click(m_editor.get(), "保存成本清单");
    const QByteArray second =
        renderFileLayout(DocumentKind::CostList, m_editor->displayedSheet(), shopFooterFrom(m_deployment));
    QVERIFY(first != second);
    QCOMPARE(readAll(path), second);
    QCOMPARE(m_answers.replaceQuestions, std::vector<QString>{path}); // the second time only
    // No temporary file left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
    QCOMPARE(m_answers.messages.size(), size_t(0));
}

void TestQuoteCopySave::saveKeepsCatalogueBytes() {
    // A catalogue row whose bytes are not valid GBK reaches the saved file byte for byte.
    const QByteArray model("M\x81\x20\xff-2", 6);
    m_selection.set(ComponentCategory::Cpu, model, "\xa3\xb1", "");
    m_editor->refreshFromSelection();
    QTemporaryDir dir;
    const QString path = dir.filePath(u("a.txt"));
    m_answers.savePaths.push_back(path);
    click(m_editor.get(), "保存成本清单");
    QVERIFY(readAll(path).contains(QByteArray("1*\xa3\xb1\t\t") + gbk("C P U ：") + model + "\r\n"));
}

void TestQuoteCopySave::saveCancelledTouchesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("电脑配置单.txt"));
    QVERIFY(writeFile(path, "OLD"));
    m_answers.savePaths.push_back(std::nullopt);
    click(m_editor.get(), "保存全部");
    QCOMPARE(readAll(path), QByteArray("OLD"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("电脑配置单.txt")});
    QCOMPARE(m_answers.messages.size(), size_t(0));
    QCOMPARE(m_answers.unexpectedDialogs, 0);
}

void TestQuoteCopySave::replaceOnlyTheConfirmedFile_data() {
    QTest::addColumn<QStringList>("existing"); // files there before, each holding "OLD"
    QTest::addColumn<QStringList>("typed");    // the dialog's answers in turn; empty: cancel
    QTest::addColumn<QList<bool>>("replies");  // to the replace questions in turn
    QTest::addColumn<QStringList>("asked");    // the files asked about
    QTest::addColumn<QString>("written");      // the file that gets the quote; empty: none
    QTest::newRow("typed without extension, replace")
        << QStringList{u("报价.txt")} << QStringList{u("报价")} << QList<bool>{true} << QStringList{u("报价.txt")}
        << u("报价.txt");
    QTest::newRow("typed without extension, declined, cancelled")
        << QStringList{u("报价.txt")} << QStringList{u("报价"), QString()} << QList<bool>{false}
        << QStringList{u("报价.txt")} << QString();
    QTest::newRow("declined, then a new name") << QStringList{u("报价.txt")} << QStringList{u("报价"), u("新报价")}
                                               << QList<bool>{false} << QStringList{u("报价.txt")} << u("新报价.txt");
    QTest::newRow("declined twice, then confirmed")
        << QStringList{u("报价.txt"), u("a.txt")} << QStringList{u("报价"), u("a.txt"), u("报价")}
        << QList<bool>{false, false, true} << QStringList{u("报价.txt"), u("a.txt"), u("报价.txt")} << u("报价.txt");
    // The name as typed exists, the file to be written does not: nothing to confirm, nothing replaced.
    QTest::newRow("only the typed name exists")
        << QStringList{u("报价")} << QStringList{u("报价")} << QList<bool>{} << QStringList{} << u("报价.txt");
    QTest::newRow("typed with extension, replace") << QStringList{u("报价.txt")} << QStringList{u("报价.txt")}
                                                   << QList<bool>{true} << QStringList{u("报价.txt")} << u("报价.txt");
    QTest::newRow("new file") << QStringList{} << QStringList{u("报价")} << QList<bool>{} << QStringList{}
                              << u("报价.txt");
}

// Whatever the desktop's dialog asks, the program asks about the very file it is going to replace, and a
// refusal leaves that file as it was.
void TestQuoteCopySave::replaceOnlyTheConfirmedFile() {
    QFETCH(QStringList, existing);
    QFETCH(QStringList, typed);
    QFETCH(QList<bool>, replies);
    QFETCH(QStringList, asked);
    QFETCH(QString, written);
    QTemporaryDir dir;
    for (const QString& name : existing) {
        QVERIFY(writeFile(dir.filePath(name), "OLD"));
    }
    for (const QString& name : typed) {
        m_answers.savePaths.push_back(name.isEmpty() ? std::nullopt : std::optional<QString>(dir.filePath(name)));
    }
    m_answers.replaceAnswers.assign(replies.begin(), replies.end());
    click(m_editor.get(), "保存全部");

    std::vector<QString> askedPaths;
    for (const QString& name : asked) {
        askedPaths.push_back(dir.filePath(name));
    }
    QCOMPARE(m_answers.replaceQuestions, askedPaths);
    QVERIFY(m_answers.savePaths.empty());
    QVERIFY(m_answers.replaceAnswers.empty());
    QCOMPARE(m_answers.unexpectedDialogs, 0);
    QCOMPARE(m_answers.saveRequests.size(), size_t(1));
    QCOMPARE(m_answers.messages.size(), size_t(0));
    const QByteArray document =
        renderFileLayout(DocumentKind::FullList, m_editor->displayedSheet(), shopFooterFrom(m_deployment));
    QStringList expectedFiles = existing;
    if (!written.isEmpty() && !expectedFiles.contains(written)) {
        expectedFiles << written;
    }
    expectedFiles.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
    for (const QString& name : expectedFiles) {
        QCOMPARE(readAll(dir.filePath(name)), name == written ? document : QByteArray("OLD"));
    }
}

// The real dialog as the user meets it; the editor keeps refreshing while it is open, and the file shows the
// quote at the moment the user confirms.
void TestQuoteCopySave::realSaveDialogTakesQuoteAtConfirm() {
    Dialogs::setTestAnswers(nullptr);
    QTemporaryDir dir;
    struct Seen {
        bool dialog = false;
        QString title;
        QStringList filters;
        QString selectedFilter;
        QString suffix;
        QString proposedName;
        bool save = false;
        bool confirmsOverwrite = false;
    } seen;
    QPointer<QFileDialog> open;
    QTimer::singleShot(0, this, [&] {
        open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open) {
            return;
        }
        seen.dialog = true;
        seen.title = open->windowTitle();
        seen.filters = open->nameFilters();
        seen.selectedFilter = open->selectedNameFilter();
        seen.suffix = open->defaultSuffix();
        seen.proposedName = QFileInfo(open->selectedFiles().value(0)).fileName();
        seen.save = open->acceptMode() == QFileDialog::AcceptSave;
        seen.confirmsOverwrite = !open->testOption(QFileDialog::DontConfirmOverwrite);
        m_selection.set(ComponentCategory::Zb, gbk("M-2"), gbk("700"), gbk("两年"));
        open->setDirectory(dir.path());
        open->selectFile(dir.filePath(u("报价")));
    });
    // After at least one tick, the user confirms.
    QTimer::singleShot(1500, this, [&] {
        if (open) {
            QMetaObject::invokeMethod(open, "accept"); // as pressing Save
        }
    });
    click(m_editor.get(), "保存成本清单");

    QVERIFY(seen.dialog);
    QCOMPARE(seen.title, u("请选择保存位置及路径"));
    QCOMPARE(seen.filters, (QStringList{u("文本文件(*.txt)"), u("所有文件(*.*)")}));
    QCOMPARE(seen.selectedFilter, u("文本文件(*.txt)"));
    QCOMPARE(seen.suffix, u("txt"));
    QCOMPARE(seen.proposedName, u("电脑配置单.txt"));
    QVERIFY(seen.save);
    // The program asks itself, about the name with its suffix (qtDialogAsksAboutTheFinalName).
    QVERIFY(!seen.confirmsOverwrite);
    const QByteArray saved = readAll(dir.filePath(u("报价.txt")));
    QVERIFY(saved.startsWith(gbk("1*700\t两年\t主  板：M-2\r\n")));
    QCOMPARE(saved, renderFileLayout(DocumentKind::CostList, m_editor->displayedSheet(), shopFooterFrom(m_deployment)));
}

namespace {

// Answers whatever the real save dialog brings up, from the event loop it runs. Each showing of the file dialog
// gets the next of `showings`; showings past those are cancelled. Message boxes are recorded and answered:
// the replace question with `replace`, any other box with OK.
class SaveDialogDriver : public QObject {
public:
    using Showing = std::function<void(QFileDialog*)>;
    SaveDialogDriver(QWidget* editor, bool replace, std::vector<Showing> showings)
        : m_editor(editor), m_replace(replace), m_showings(std::move(showings)) {
        connect(&m_poll, &QTimer::timeout, this, [this] { step(); });
        m_poll.start(50);
    }
    QStringList boxes; // the texts of the message boxes, in turn
    int dialogShowings = 0;
    bool nativeDialog = false;

private:
    void step() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->isVisible()) {
                boxes << box->text();
                QAbstractButton* answer = box->button(m_replace ? QMessageBox::Yes : QMessageBox::No);
                (answer ? answer : box->button(QMessageBox::Ok))->click();
            }
            m_dialogShown = false; // it was closed for the box
            return;
        }
        auto* dialog = m_editor->findChild<QFileDialog*>();
        const bool shown = dialog != nullptr && dialog->isVisible();
        if (shown && !m_dialogShown) {
            ++dialogShowings;
            // Qt's own dialog has its widgets; a desktop's dialog has none of them.
            nativeDialog = dialog->findChild<QLineEdit*>(u("fileNameEdit")) == nullptr;
            if (size_t(dialogShowings) <= m_showings.size()) {
                m_showings[size_t(dialogShowings - 1)](dialog);
            } else {
                dialog->reject();
            }
        }
        m_dialogShown = shown;
    }

    QWidget* m_editor;
    bool m_replace;
    std::vector<Showing> m_showings;
    QTimer m_poll;
    bool m_dialogShown = false;
};

// In Qt's own dialog: go to the folder, type the name, press Enter.
SaveDialogDriver::Showing typeInto(const QString& folder, const QString& name) {
    return [folder, name](QFileDialog* dialog) {
        dialog->setDirectory(folder);
        auto* edit = dialog->findChild<QLineEdit*>(u("fileNameEdit"));
        if (edit) {
            edit->setText(name);
            // Pressed from a timer of its own: whatever it opens must leave the driver free to answer.
            QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
        }
    };
}

void replaceRows() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("keep") << false;
}

} // namespace

// Qt's own dialog: the user types 报价 where 报价.txt exists.
void TestQuoteCopySave::qtDialogAsksAboutTheFinalName_data() {
    replaceRows();
}

void TestQuoteCopySave::qtDialogAsksAboutTheFinalName() {
    QFETCH(bool, replace);
    Dialogs::setTestAnswers(nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    QVERIFY(writeFile(path, "OLD"));
    SaveDialogDriver driver(m_editor.get(), replace, {typeInto(dir.path(), u("报价"))});
    click(m_editor.get(), "保存成本清单");

    QVERIFY(!driver.nativeDialog);
    QCOMPARE(driver.boxes.size(), 1);
    QVERIFY2(driver.boxes[0].contains(u("报价.txt")), qPrintable(driver.boxes[0]));
    QCOMPARE(driver.dialogShowings, replace ? 1 : 2);
    QCOMPARE(readAll(path), replace ? renderFileLayout(DocumentKind::CostList, m_editor->displayedSheet(),
                                                       shopFooterFrom(m_deployment))
                                    : QByteArray("OLD"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
}

// The GTK dialog of GNOME, Xfce, MATE and Cinnamon, driven through the X server as a user would: it checks the
// name as typed, so the program must ask about 报价.txt itself. The platform theme is chosen when the
// application starts, so the dialog runs in a child process.
void TestQuoteCopySave::gtkDialogAsksAboutTheFinalName_data() {
    replaceRows();
}

void TestQuoteCopySave::gtkDialogAsksAboutTheFinalName() {
    QFETCH(bool, replace);
    if (QGuiApplication::platformName() != u("xcb")) {
        QSKIP("needs an X server");
    }
    const QStringList themes = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u("/platformthemes"))
                                   .entryList({u("*gtk3*")}, QDir::Files);
    if (themes.isEmpty() || QStandardPaths::findExecutable(u("xdotool")).isEmpty()) {
        QSKIP("needs qt6-gtk-platformtheme and xdotool (scripts/install-packages)");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    QVERIFY(writeFile(path, "OLD"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kGtkDirVar), dir.path());
    env.insert(QString::fromLatin1(kGtkReplaceVar), replace ? u("1") : u("0"));
    env.insert(u("QT_QPA_PLATFORMTHEME"), u("gtk3"));
    env.insert(u("GTK_A11Y"), u("none"));
    env.insert(u("NO_AT_BRIDGE"), u("1"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path()); // where the dialog opens
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u("gtkDialogSave")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    const QByteArray verdict = testVerdictLines(output);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, verdict.constData());
    QVERIFY2(output.contains("PASS   : TestQuoteCopySave::gtkDialogSave()"), verdict.constData());

    const QByteArray saved = readAll(path);
    if (replace) {
        QVERIFY(saved.startsWith(gbk("1*599\t三年\t主  板：M-1\r\n")));
    } else {
        QCOMPARE(saved, QByteArray("OLD"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
}

void TestQuoteCopySave::gtkDialogSave() {
    const QString dir = qEnvironmentVariable(kGtkDirVar);
    if (dir.isEmpty()) {
        QSKIP("run by gtkDialogAsksAboutTheFinalName only");
    }
    const bool replace = qEnvironmentVariable(kGtkReplaceVar) == u("1");
    Dialogs::setTestAnswers(nullptr);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));

    // The user, through the X server: find the dialog by its title, select the proposed name, type 报价, Enter.
    QProcess user;
    const QString script = u(R"(
        set -e
        win=$(timeout 60 xdotool search --sync --onlyvisible --name '^请选择保存位置及路径$' | head -n 1)
        xdotool windowfocus --sync "$win"
        sleep 0.5
        xdotool key --clearmodifiers ctrl+a
        # Characters the keyboard map lacks are typed through a borrowed key code that xdotool maps and
        # unmaps again; on a loaded machine a quick key can reach the dialog after the unmapping, as nothing.
        xdotool type --delay 250 '报价'
        sleep 0.5
        xdotool key Return
    )");
    SaveDialogDriver driver(m_editor.get(), replace, {[&](QFileDialog*) { user.start(u("bash"), {u("-c"), script}); }});
    // Should the typing go astray, the dialog is cancelled rather than left open for the test's whole time.
    bool gaveUp = false;
    QTimer::singleShot(60000, this, [&] {
        if (auto* dialog = m_editor->findChild<QFileDialog*>(); dialog && dialog->isVisible()) {
            gaveUp = true;
            dialog->reject();
        }
    });
    click(m_editor.get(), "保存成本清单");
    user.waitForFinished(10000);

    QVERIFY2(!gaveUp, "the dialog never took the typed name");
    QVERIFY2(driver.nativeDialog, "the desktop's dialog was not used");
    QVERIFY2(user.exitCode() == 0, user.readAllStandardError().constData());
    QCOMPARE(driver.boxes.size(), 1);
    QVERIFY2(driver.boxes[0].contains(u("报价.txt")), qPrintable(driver.boxes[0]));
    QCOMPARE(driver.dialogShowings, replace ? 1 : 2);
    QCOMPARE(readAll(dir + u("/报价.txt")),
             replace
                 ? renderFileLayout(DocumentKind::CostList, m_editor->displayedSheet(), shopFooterFrom(m_deployment))
                 : QByteArray("OLD"));
}

void TestQuoteCopySave::saveIntoMissingFolderFails() {
    QTemporaryDir dir;
    m_answers.savePaths.push_back(dir.filePath(u("gone/报价")));
    const QuoteSheet before = m_editor->displayedSheet();
    click(m_editor.get(), "保存零售清单");
    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].title, u(kSaveFailedTitle));
    QCOMPARE(m_answers.messages[0].text, u(kSaveFailedText));
    QVERIFY(m_editor->displayedSheet() == before);
}

// A write that fails part-way (here: the process's file size limit) must not cost the earlier quote.
void TestQuoteCopySave::saveFailingMidwayKeepsOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    QVERIFY(writeFile(path, "OLD"));
    m_answers.savePaths.push_back(path);

    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const rlimit small{64, saved.rlim_max};
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    click(m_editor.get(), "保存全部");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].text, u(kSaveFailedText));
    QCOMPARE(readAll(path), QByteArray("OLD"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
}

namespace {

// A tmpfs of a few pages mounted on a temporary folder, for as long as the object lives. Needs root.
class TinyFileSystem {
public:
    explicit TinyFileSystem(const QString& options) {
        QProcess mount;
        mount.start(u("mount"), {u("-t"), u("tmpfs"), u("-o"), options, u("tmpfs"), m_dir.path()});
        m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        m_error = mount.readAllStandardError();
    }
    ~TinyFileSystem() {
        if (m_mounted) {
            QProcess::execute(u("umount"), {m_dir.path()});
        }
    }
    bool mounted() const { return m_mounted; }
    QByteArray error() const { return m_error; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Writes until the space runs out.
    void fillSpace() {
        QFile filler(path(u("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return;
        }
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
    }
    // Gives one page back.
    void freePage() {
        QFile filler(path(u("filler")));
        filler.resize(filler.size() - 4096);
    }
    // Creates empty files until no inode is left.
    void fillInodes() {
        for (int i = 0; i < 10000; ++i) {
            QFile f(path(u("empty%1").arg(i)));
            if (!f.open(QIODevice::WriteOnly)) {
                return;
            }
        }
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QByteArray m_error;
};

} // namespace

void TestQuoteCopySave::saveIntoFullFileSystem_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // space, page, inodes
    QTest::newRow("no space, the earlier quote's name") << u("报价") << u("space");
    QTest::newRow("no space, a new name") << u("新报价") << u("space");
    QTest::newRow("room for part of the quote") << u("报价") << u("page");
    QTest::newRow("no inode left") << u("报价") << u("inodes");
}

// A save into a file system that is full: the message, and no quote lost or left cut short. The earlier
// quote stays as it was, and no half-written file or temporary file remains.
void TestQuoteCopySave::saveIntoFullFileSystem() {
    QFETCH(QString, typed);
    QFETCH(QString, how);
    if (geteuid() != 0) {
        QSKIP("needs root to mount a tmpfs");
    }
    TinyFileSystem fs(u("size=256k,nr_inodes=64,mode=0755"));
    if (!fs.mounted()) {
        QSKIP(qPrintable(u("mounting a tmpfs is not allowed here: ") + QString::fromLocal8Bit(fs.error())));
    }
    QVERIFY(writeFile(fs.path(u("报价.txt")), "OLD"));
    // A quote longer than a page, so that one free page takes only part of it.
    setBox(m_editor.get(), "主板价格1", QString(3000, QLatin1Char('9')));
    setBox(m_editor.get(), "cpu价格1", QString(3000, QLatin1Char('8')));
    m_editor->refreshFromSelection();
    QVERIFY(renderFileLayout(DocumentKind::FullList, m_editor->displayedSheet(), shopFooterFrom(m_deployment)).size() >
            4096);
    if (how == u("inodes")) {
        fs.fillInodes();
    } else {
        fs.fillSpace();
        if (how == u("page")) {
            fs.freePage();
        }
    }
    const QStringList before = fs.files();
    const QuoteSheet sheet = m_editor->displayedSheet();

    m_answers.savePaths.push_back(fs.path(typed));
    click(m_editor.get(), "保存全部");

    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].title, u(kSaveFailedTitle));
    QCOMPARE(m_answers.messages[0].text, u(kSaveFailedText));
    QCOMPARE(readAll(fs.path(u("报价.txt"))), QByteArray("OLD"));
    QCOMPARE(fs.files(), before);
    QVERIFY(m_editor->displayedSheet() == sheet);
}

void TestQuoteCopySave::folderRemovedWhileDialogOpen_data() {
    QTest::addColumn<bool>("thenElsewhere");
    QTest::newRow("then cancelled") << false;
    QTest::newRow("then saved in another folder") << true;
}

// Qt's own dialog is open on a folder that another program removes; the user types a name and presses Enter.
// The program says the folder is gone and offers the dialog again; nothing is written anywhere meanwhile.
void TestQuoteCopySave::folderRemovedWhileDialogOpen() {
    QFETCH(bool, thenElsewhere);
    Dialogs::setTestAnswers(nullptr);
    QTemporaryDir root;
    const QString gone = root.filePath(u("报价单"));
    const QString other = root.filePath(u("其他"));
    QVERIFY(QDir().mkdir(gone) && QDir().mkdir(other));
    std::vector<SaveDialogDriver::Showing> showings{[&](QFileDialog* dialog) {
        dialog->setDirectory(gone);
        QVERIFY(QDir(gone).removeRecursively());
        typeInto(gone, u("报价"))(dialog);
    }};
    if (thenElsewhere) {
        showings.push_back(typeInto(other, u("报价")));
    }
    SaveDialogDriver driver(m_editor.get(), false, showings);
    click(m_editor.get(), "保存零售清单");

    QCOMPARE(driver.dialogShowings, 2);
    QCOMPARE(driver.boxes.size(), 1); // the folder is gone; no save failure, no replace question
    QVERIFY2(driver.boxes[0].contains(gone), qPrintable(driver.boxes[0]));
    QVERIFY(!QFileInfo::exists(gone));
    if (thenElsewhere) {
        QCOMPARE(readAll(other + u("/报价.txt")),
                 renderFileLayout(DocumentKind::RetailList, m_editor->displayedSheet(), shopFooterFrom(m_deployment)));
    } else {
        QVERIFY(QDir(other).isEmpty());
    }
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u("其他")});
}

// A read-only earlier quote is refused with the message and kept, also for a user (root) whom the file's
// mode does not stop.
void TestQuoteCopySave::readOnlyEarlierQuoteKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("报价.txt"));
    QVERIFY(writeFile(path, "OLD READ-ONLY"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    m_answers.savePaths.push_back(dir.filePath(u("报价")));
    click(m_editor.get(), "保存全部");
    QCOMPARE(m_answers.replaceQuestions, std::vector<QString>{path});
    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].text, u(kSaveFailedText));
    QCOMPARE(readAll(path), QByteArray("OLD READ-ONLY"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
    QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

// Root ignores file modes, so the saving runs as an unprivileged user in a child process: a folder it may not
// write into (with an earlier quote in it) and a read-only earlier quote in a folder it owns.
void TestQuoteCopySave::saveWithoutPermissionKeepsOldFile() {
    if (geteuid() != 0) {
        QSKIP("needs root to set up the folders and switch to another user");
    }
    if (QStandardPaths::findExecutable(u("setpriv")).isEmpty()) {
        QSKIP("setpriv not installed");
    }
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString locked = dir.filePath(u("locked"));
    const QString owned = dir.filePath(u("owned"));
    const QString home = dir.filePath(u("home"));
    QVERIFY(QDir().mkdir(locked) && QDir().mkdir(owned) && QDir().mkdir(home));
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0755) == 0); // root's, read-only for others
    QVERIFY(writeFile(locked + u("/报价.txt"), "OLD LOCKED"));
    QVERIFY(writeFile(owned + u("/报价.txt"), "OLD READ-ONLY"));
    QVERIFY(::chmod(QFile::encodeName(owned + u("/报价.txt")).constData(), 0444) == 0);
    for (const QString& path : {owned, owned + u("/报价.txt"), home}) {
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kUnprivilegedDirVar), dir.path());
    env.insert(u("HOME"), home);
    env.insert(u("QT_QPA_PLATFORM"), u("offscreen")); // the X server's cookie is root's
    env.remove(u("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(u("setpriv"), {u("--reuid=65534"), u("--regid=65534"), u("--clear-groups"),
                               QCoreApplication::applicationFilePath(), u("unprivilegedSave")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestQuoteCopySave::unprivilegedSave()"), output.constData());

    QCOMPARE(readAll(locked + u("/报价.txt")), QByteArray("OLD LOCKED"));
    QCOMPARE(readAll(owned + u("/报价.txt")), QByteArray("OLD READ-ONLY"));
    QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
    QCOMPARE(QDir(owned).entryList(QDir::Files | QDir::Hidden), QStringList{u("报价.txt")});
}

void TestQuoteCopySave::unprivilegedSave() {
    const QString root = qEnvironmentVariable(kUnprivilegedDirVar);
    if (root.isEmpty()) {
        QSKIP("run by saveWithoutPermissionKeepsOldFile only");
    }
    QVERIFY(geteuid() != 0);
    const QString locked = root + u("/locked");
    const QString owned = root + u("/owned");
    m_answers.savePaths = {locked + u("/新报价"), locked + u("/报价.txt"), owned + u("/报价.txt")};
    const QuoteSheet before = m_editor->displayedSheet();
    click(m_editor.get(), "保存成本清单");
    click(m_editor.get(), "保存全部");
    click(m_editor.get(), "保存零售清单");
    QCOMPARE(m_answers.messages.size(), size_t(3));
    for (const Dialogs::MessageRecord& message : m_answers.messages) {
        QCOMPARE(message.title, u(kSaveFailedTitle));
        QCOMPARE(message.text, u(kSaveFailedText));
    }
    QVERIFY(!QFile::exists(locked + u("/新报价.txt")));
    QCOMPARE(readAll(locked + u("/报价.txt")), QByteArray("OLD LOCKED"));
    QCOMPARE(readAll(owned + u("/报价.txt")), QByteArray("OLD READ-ONLY"));
    QVERIFY(m_editor->displayedSheet() == before);
    QCOMPARE(m_selection.get(ComponentCategory::Zb).modelText, gbk("M-1"));
}

void TestQuoteCopySave::suggestedNameFollowsBookQuote_data() {
    QTest::addColumn<bool>("fromBook");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("suggested");

    QTest::newRow("not from the book") << false << QByteArray() << QString() << u("电脑配置单");
    QTest::newRow("number and customer") << true << QByteArray("C1-20261213-0007") << u("王先生")
                                         << u("C1-20261213-0007 王先生");
    QTest::newRow("no customer") << true << QByteArray("C1-20261213-0007-2") << QString() << u("C1-20261213-0007-2");
    // A customer typed as "A/B" must not send the file into another folder; nor may "." hide it.
    QTest::newRow("characters no file name takes")
        << true << QByteArray("C1-20261213-0008") << u("李/王:公司*") << u("C1-20261213-0008 李_王_公司_");
}

// The text file, the PDF and the picture all suggest the book quote's number and customer.
void TestQuoteCopySave::suggestedNameFollowsBookQuote() {
    QFETCH(bool, fromBook);
    QFETCH(QByteArray, number);
    QFETCH(QString, customer);
    QFETCH(QString, suggested);
    if (fromBook) {
        m_editor->setQuoteReference(QuoteReference{number, gbk(customer.toUtf8().constData())});
    }
    for (const char* button : {"保存零售清单", "保存为图片", "导出PDF"}) {
        m_answers.savePaths.push_back(std::nullopt);
        auto* push = m_editor->findChild<QAbstractButton*>(u(button));
        QVERIFY2(push != nullptr, button);
        push->click();
    }
    QCOMPARE(m_answers.saveRequests.size(), size_t(3));
    for (const Dialogs::SaveFileRequest& request : m_answers.saveRequests) {
        QCOMPARE(request.defaultName, suggested);
    }
}

QTEST_MAIN(TestQuoteCopySave)
#include "tst_quote_copy_save.moc"
