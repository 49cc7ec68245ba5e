// The main window against a catalogue server that greets seconds late, as one that looks up each client's
// name where no DNS server answers: the start-up loads wait for the greeting within the connect limit
// instead of giving the handshake up and trying again, which the server counts against the counter's
// machine until it refuses it (max_connect_errors, then error 1129). The server keeps no host cache for
// loopback clients, so the refusal itself cannot be shown here; the proxy counts what would lead to it.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"

#include "fault_proxy.h"
#include "local_server.h"

#include <QLabel>
#include <QTest>

#include <memory>

using namespace velnor;
using testing::FaultProxy;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray env(const char* name) {
    return qgetenv(name);
}

} // namespace

class TestSlowGreeting : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase() {
        if (env("CATALOGUE_DB_PORT").isEmpty())
            QSKIP("needs the catalogue_db fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void everyStartupListFillsStartAfterStart() {
        constexpr int kGreetingDelayMs = 3000;
        constexpr int kStarts = 3;
        FaultProxy proxy(env("CATALOGUE_DB_PORT").toInt(), FaultProxy::Mode::SlowGreeting);
        proxy.setGreetingDelay(kGreetingDelayMs);
        Deployment deployment = deploymentDefaults();
        deployment.dbHost = proxy.hostPort();
        deployment.dbAccount = env("CATALOGUE_DB_ACCOUNT");
        deployment.dbPassword = env("CATALOGUE_DB_PASSWORD");
        // Pictures and pages from nowhere: the test is about the catalogue.
        deployment.pictureServer = "http://127.0.0.1:" + QByteArray::number(testing::closedPort());
        const int loadsPerStart = 1 + int(startupBrandOrder().size());

        for (int start = 1; start <= kStarts; ++start) {
            SelectionState selection;
            SharedTexts shared;
            auto window = std::make_unique<MainWindow>(deployment, selection, shared);
            window->show();
            auto* loading = window->findChild<QLabel*>(u("数据加载"));
            QVERIFY(loading != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(loading->isHidden(), (kConnectLimitSeconds + kReadLimitSeconds) * 1000 + 10000);
            QCoreApplication::processEvents(); // rows are posted before the notice is hidden

            QList<const char*> lists{"平台列表框"};
            for (ComponentCategory category : startupBrandOrder())
                lists << categoryInfo(category).brandList;
            for (const char* name : lists) {
                auto* list = window->findChild<ChoiceListView*>(u(name));
                QVERIFY(list != nullptr);
                QVERIFY2(list->rowCount() > 0, qPrintable(u("start %1: %2 is empty").arg(start).arg(u(name))));
            }
            auto* failure = window->findChild<QLabel*>(u("状态条错误"));
            QVERIFY(failure != nullptr);
            QVERIFY2(failure->isHidden(), qPrintable(failure->text()));
            QCOMPARE(proxy.accepted(), start * loadsPerStart);
        }
        // One connection per load, each waited for: no handshake given up.
        QCOMPARE(proxy.givenUpBeforeGreeting(), 0);
        QCOMPARE(proxy.greeted(), kStarts * loadsPerStart);
    }
};

QTEST_MAIN(TestSlowGreeting)
#include "tst_slow_greeting.moc"
