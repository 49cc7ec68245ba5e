// Several catalogue servers on real replication (fixture catalogue_replicas): a primary and a replica that
// follows its binary log. The host box names both; when the primary stops, every load carries on against
// the replica.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/installation_check.h"
#include "model/gbk.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <mysql.h>

using namespace velnor;

namespace {

QByteArray env(const char* name) {
    return qgetenv(name);
}

QByteArray primary() {
    return "127.0.0.1:" + env("PRIMARY_PORT");
}
QByteArray replica() {
    return "127.0.0.1:" + env("REPLICA_PORT");
}

ConnectionSettings via(const QByteArray& hosts) {
    return {hosts, env("CATALOGUE_DB_ACCOUNT"), env("CATALOGUE_DB_PASSWORD"), 0};
}

bool replicas(const char* action) {
    return QProcess::execute("bash", {QString::fromLocal8Bit(env("REPLICATION_DB_SCRIPT")), QString::fromLatin1(action),
                                      QString::fromLocal8Bit(env("REPLICATION_DB_DIR"))}) == 0;
}

bool onPrimaryAsRoot(const QByteArray& statement) {
    const QByteArray socket = env("REPLICATION_DB_DIR") + "/primary/mysqld.sock";
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "gbk");
    const bool ok = mysql_real_connect(m, nullptr, "root", nullptr, "zel_k", 0, socket.constData(), 0) &&
                    mysql_real_query(m, statement.constData(), static_cast<unsigned long>(statement.size())) == 0;
    if (!ok)
        qWarning("on the primary: %s", mysql_error(m));
    mysql_close(m);
    return ok;
}

// Statements a server has run since the last call, from its general query log.
class QueryCount {
public:
    explicit QueryCount(const char* server)
        : m_path(QString::fromLocal8Bit(env("REPLICATION_DB_DIR") + "/" + server + "/general.log")) {
        since();
    }
    int since() {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        file.seek(m_offset);
        const QByteArray text = file.readAll();
        m_offset += text.size();
        return int(text.count(" Query\t"));
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};

// Everything the window loads, as one text per load.
QByteArrayList everyLoad(const ConnectionSettings& settings, QList<std::optional<LoadError>>& errors) {
    QByteArrayList out;
    errors.clear();
    std::optional<LoadError> error;
    QByteArray text;
    for (const PlatformRow& row : loadPlatforms(settings, &error))
        text += row.platform + '|' + row.brief + ';';
    out << text;
    errors << error;
    for (ComponentCategory category : startupBrandOrder()) {
        text.clear();
        for (const QByteArray& brand : loadBrands(settings, category, &error))
            text += brand + ';';
        out << text;
        errors << error;
    }
    text.clear();
    for (const ModelRow& row : loadModels(settings, ComponentCategory::Xk, gbk("影驰"), &error))
        text += row.price + '|' + row.model + ';';
    out << text;
    errors << error;
    text.clear();
    for (const ModelRow& row : loadPlatformParts(
             settings, "AM5", [&](std::vector<QByteArray> b) { text += QByteArray::number(qsizetype(b.size())); },
             &error))
        text += row.model + '|' + row.mark1 + ';';
    out << text;
    errors << error;
    text.clear();
    for (const ModelRow& row : loadBoards(settings, gbk("华硕"), "AM5", &error))
        text += row.model + '|' + row.mark1 + '|' + row.mark2 + ';';
    out << text;
    errors << error;
    return out;
}

} // namespace

class TestCatalogueReplication : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("PRIMARY_PORT").isEmpty())
            QSKIP("needs the catalogue_replicas fixture (run through ctest)");
        initCatalogueLibrary();
        QVERIFY(CatalogueSession::open(via(primary())).isConnected());
        QVERIFY(CatalogueSession::open(via(replica())).isConnected());
    }

    // The replica follows the primary: a part added there shows on the replica, and the account cannot
    // write on either.
    void partAddedOnThePrimaryShowsOnTheReplica() {
        const QByteArray model = "RTX 4070 " + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(onPrimaryAsRoot(gbk("insert into zel_access_b (sort, brand, jg, model, repair, tp) values "
                                    "('xk', '影驰', '4299', '") +
                                model + gbk("', '三年', '4070.jpg')")));
        const auto onReplica = [&] {
            for (const ModelRow& row : loadModels(via(replica()), ComponentCategory::Xk, gbk("影驰")))
                if (row.model == model)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(onReplica(), 60000);

        CatalogueSession session = CatalogueSession::open(via(replica()));
        QVERIFY(!session.run("delete from zel_access_b"));
        QVERIFY(session.error().has_value());
    }

    // With both in the host box the primary serves while it runs; once it stops, every load is served by the
    // replica, with the same rows (the part just added included) and no failure reported.
    void loadsCarryOnAgainstTheReplica() {
        QVERIFY(replicas("sync"));
        const ConnectionSettings both = via(primary() + "," + replica());
        QueryCount onPrimary("primary"), onReplica("replica");
        QList<std::optional<LoadError>> errors;
        const QByteArrayList before = everyLoad(both, errors);
        for (const auto& e : errors)
            QVERIFY(!e);
        QCOMPARE(before.size(), 14);
        for (const QByteArray& rows : before)
            QVERIFY(!rows.isEmpty());
        QVERIFY(before[11].contains("RTX 4070 "));
        QCOMPARE(onPrimary.since(), 15); // 14 loads, the platform load with two statements
        QCOMPARE(onReplica.since(), 0);

        const bool stopped = replicas("stop-primary");
        const QByteArrayList after = stopped ? everyLoad(both, errors) : QByteArrayList{};
        const bool back = replicas("up-primary");
        QVERIFY(stopped);
        QVERIFY(back);
        QCOMPARE(after, before);
        for (const auto& e : errors)
            QVERIFY(!e);
        QCOMPARE(onReplica.since(), 15);

        // Named alone, the stopped primary was a failure the status bar would show.
        QVERIFY(replicas("stop-primary"));
        std::optional<LoadError> error;
        QVERIFY(loadBrands(via(primary()), ComponentCategory::Xk, &error).empty());
        QVERIFY(replicas("up-primary"));
        QVERIFY(error.has_value());
        QCOMPARE(error->port, env("PRIMARY_PORT").toInt());
    }

    // The administrator's check follows the host setting as the loads do: with the primary stopped, every
    // catalogue step is answered by the replica, which the connection line names.
    void checkCarriesOnAgainstTheReplica() {
        Deployment deployment;
        deployment.dbHost = primary() + "," + replica();
        deployment.dbAccount = env("CATALOGUE_DB_ACCOUNT");
        deployment.dbPassword = env("CATALOGUE_DB_PASSWORD");
        deployment.dbPort = "0";
        deployment.pictureServer = "http://127.0.0.1:1"; // no web server here: those checks fail
        QList<CheckOutcome> catalogueChecks;
        const auto collect = [&](const CheckOutcome& outcome) {
            if (!outcome.what.startsWith(QLatin1String("page ")) && !outcome.what.startsWith(QLatin1String("picture")))
                catalogueChecks << outcome;
        };
        QVERIFY(replicas("stop-primary"));
        checkInstallation(deployment, collect);
        QVERIFY(replicas("up-primary"));
        QVERIFY(catalogueChecks.size() >= 3);
        // Every step reached the catalogue; the test catalogue leaves some categories without parts, which the
        // check rightly reports, but each was counted.
        for (const CheckOutcome& outcome : catalogueChecks)
            QVERIFY2(outcome.passed || outcome.detail.contains(QLatin1String(" brands, ")),
                     qPrintable(checkLine(outcome)));
        QCOMPARE(catalogueChecks.first().what, QStringLiteral("catalogue connection"));
        QVERIFY2(catalogueChecks.first().detail.startsWith(QString::fromLatin1(replica() + ",")),
                 qPrintable(catalogueChecks.first().detail));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueReplication)
#include "tst_catalogue_replication.moc"
