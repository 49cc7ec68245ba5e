// 复制为图片 (Ctrl+I) and 保存为图片: what another program finds on the clipboard, and the saved PNG.
#include "deployment_defaults.h"
#include "model/gbk.h"
#include "quote/quote_documents.h"
#include "ui/common/dialogs.h"
#include "ui/quote/quote_editor_window.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace velnor;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char* const kReaderVariable = "VELNOR_TEST_CLIPBOARD_READER";

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The other program: another X client of the same display, as a chat program would be. Writes the formats it
// is offered, the PNG and the text into the folder it is given.
int readClipboard(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = qEnvironmentVariable(kReaderVariable);
    QElapsedTimer waited;
    waited.start();
    const QMimeData* data = nullptr;
    while (waited.elapsed() < 20000) {
        data = QGuiApplication::clipboard()->mimeData();
        if (data && data->hasFormat(u("image/png"))) {
            break;
        }
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    if (!data) {
        return 1;
    }
    const bool written = writeFile(dir + u("/formats"), data->formats().join(u("\n")).toUtf8()) &&
                         writeFile(dir + u("/image.png"), data->data(u("image/png"))) &&
                         writeFile(dir + u("/text"), data->text().toUtf8());
    return written ? 0 : 2;
}

} // namespace

class TestQuotePictureCopy : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void init();
    void cleanup();
    void copiedPictureAndTextReachAnotherProgram();
    void savedPictureIsTheCopiedOne();

private:
    Deployment m_deployment = deploymentDefaults();
    Dialogs::TestAnswers m_answers;
    SelectionState m_selection;
    std::unique_ptr<QuoteEditorWindow> m_editor;
};

void TestQuotePictureCopy::init() {
    m_answers = Dialogs::TestAnswers{};
    Dialogs::setTestAnswers(&m_answers);
    m_selection = SelectionState{};
    m_selection.set(ComponentCategory::Zb, gbk("华硕 TUF B760M"), gbk("1099"), gbk("三年"));
    m_selection.set(ComponentCategory::Xk, gbk("七彩虹 RTX 4060"), gbk("2299"), gbk("三年"));
    m_editor = std::make_unique<QuoteEditorWindow>(m_deployment, m_selection, SharedTexts{});
    m_editor->refreshFromSelection();
    m_editor->findChild<QLineEdit*>(u("主板价格1"))->setText(u("1199"));
    m_editor->findChild<QLineEdit*>(u("显卡价格1"))->setText(u("2499"));
}

void TestQuotePictureCopy::cleanup() {
    m_editor.reset();
    Dialogs::setTestAnswers(nullptr);
}

// Ctrl+I puts the picture (image/png) and the retail list (text/plain) on the clipboard; another program gets
// a PNG of the size the message states, and exactly the retail list as text.
void TestQuotePictureCopy::copiedPictureAndTextReachAnotherProgram() {
    m_editor->show();
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    auto* retail = m_editor->findChild<QLineEdit*>(u("显卡价格1"));
    retail->setFocus();
    QTest::keySequence(retail, QKeySequence(u("Ctrl+I")));
    QTRY_COMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].title, u("复制成功"));
    const QRegularExpressionMatch stated =
        QRegularExpression(u("（(\\d+)×(\\d+) 像素）")).match(m_answers.messages[0].text);
    QVERIFY2(stated.hasMatch(), qPrintable(m_answers.messages[0].text));
    const QSize statedSize(stated.captured(1).toInt(), stated.captured(2).toInt());
    QVERIFY(statedSize.width() >= 1080);
    // The editor recalculates before it draws: the totals are those of the typed prices.
    QCOMPARE(m_editor->findChild<QLineEdit*>(u("合计1"))->text(), u("3698"));

    QTemporaryDir dir;
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kReaderVariable), dir.path());
    reader.setProcessEnvironment(environment);
    reader.start(QCoreApplication::applicationFilePath(), {});
    // The clipboard's owner answers the reader from its event loop, which QTRY keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 60000);
    QCOMPARE(reader.exitCode(), 0);

    const QStringList formats = QString::fromUtf8(readFile(dir.filePath(u("formats")))).split(u("\n"));
    QVERIFY2(formats.contains(u("image/png")), qPrintable(formats.join(u(", "))));
    QVERIFY2(formats.contains(u("text/plain")), qPrintable(formats.join(u(", "))));

    QByteArray png = readFile(dir.filePath(u("image.png")));
    QBuffer buffer(&png);
    QImageReader decoder(&buffer, "png");
    const QImage picture = decoder.read();
    QVERIFY2(!picture.isNull(), qPrintable(decoder.errorString()));
    QCOMPARE(picture.size(), statedSize);

    const QString text = QString::fromUtf8(readFile(dir.filePath(u("text"))));
    QCOMPARE(text, fromGbk(renderCopyLayout(DocumentKind::RetailList, m_editor->displayedSheet())));
    // That is what 复制零售清单 copies.
    m_editor->findChild<QPushButton*>(u("复制零售清单"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QVERIFY(!text.contains(u("1099")) && !text.contains(u("2299"))); // the cost prices are not in it
}

// 保存为图片 writes the same PNG through the save dialog's rules.
void TestQuotePictureCopy::savedPictureIsTheCopiedOne() {
    QTemporaryDir dir;
    m_answers.savePaths.push_back(dir.filePath(u("报价")));
    m_editor->findChild<QPushButton*>(u("保存为图片"))->click();
    QCOMPARE(m_answers.saveRequests.size(), size_t(1));
    QCOMPARE(m_answers.saveRequests[0].defaultSuffix, u("png"));
    const QByteArray saved = readFile(dir.filePath(u("报价.png")));
    QVERIFY(saved.startsWith("\x89PNG"));
    QVERIFY(m_answers.messages.empty());

    m_editor->findChild<QPushButton*>(u("复制为图片"))->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->data(u("image/png")), saved);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kReaderVariable)) {
        return readClipboard(argc, argv);
    }
    TestQuotePictureCopy::initMain();
    QApplication app(argc, argv);
    TestQuotePictureCopy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quote_picture_copy.moc"
