#include "model/gbk.h"

#include <QTest>

#include <thread>

using namespace velnor;

// The conversions keep one converter per thread: each call must still convert as if it were the first.
class TestGbk : public QObject {
    Q_OBJECT
private slots:
    void eachCallStandsAlone_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // A text cut after a double-byte character's first byte: the next text's first byte is no trail of it.
        QTest::newRow("cut lead byte, then ASCII") << QByteArray("\xC4") << QByteArray("AB") << QStringLiteral("AB");
        QTest::newRow("cut lead byte, then Chinese")
            << QByteArray("\xC4\xE3\xBA") << QByteArray("\xBA\xC3") << QString::fromUtf8("好");
        QTest::newRow("whole text before")
            << QByteArray("\xC4\xE3") << QByteArray("\xBA\xC3") << QString::fromUtf8("好");
        QTest::newRow("empty") << QByteArray("\xC4") << QByteArray() << QString();
    }
    void eachCallStandsAlone() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        fromGbk(before);
        QCOMPARE(fromGbk(bytes), text);
    }

    void encoderStandsAloneToo() {
        // A lone high surrogate at the end of one text does not pair with the next text's first unit.
        const QString cut = QString(QChar(0xD83D));
        toGbk(cut);
        QCOMPARE(toGbk(QString::fromUtf8("中A")), QByteArray("\xD6\xD0"
                                                             "A"));
        QCOMPARE(fromGbk(toGbk(QString::fromUtf8("报价簿"))), QString::fromUtf8("报价簿"));
    }

    void otherThreadsConvertAlike() {
        QString seen;
        std::thread([&] { seen = fromGbk(QByteArray("\xB1\xA8\xBC\xDB")); }).join();
        QCOMPARE(seen, QString::fromUtf8("报价"));
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
