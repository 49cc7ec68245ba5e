// The program itself, run as a shop's administrator runs it: options, settings files, --check against
// the demo services and against servers that fail in the ways a shop's may, and the window it opens.
#include "book/quote_store.h"
#include "deployment_defaults.h"
#include "model/gbk.h"

#include "page_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace velnor;

namespace {

// Builds a QString from UTF-8 bytes, so the Chinese literals in the expected lines and settings
// compare correctly with the program's UTF-8 output.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Result of one run of the program; a run that timed out keeps the defaults (exit code -1, ms 0,
// no output), so any QCOMPARE on the exit code then fails.
struct Run {
    int exitCode = -1;
    // Standard output split on newlines with empty lines dropped, so the trailing newline adds no
    // empty entry and indexes count printed lines only.
    QStringList out; // lines
    QString err;
    qint64 ms = 0;
};

// A scratch home for one run of the program: its own ~/.config and $XDG_CONFIG_HOME.
class Home {
public:
    // Makes xdg/velnor under the temporary directory up front, so userFile() always has a folder
    // to write into; the directory and everything in it go when the Home is destroyed.
    Home() { QDir().mkpath(m_dir.filePath(QStringLiteral("xdg/velnor"))); }
    QString path() const { return m_dir.path(); }
    QString userFile() const { return m_dir.filePath(QStringLiteral("xdg/velnor/velnor.conf")); }

    // An empty file means userFile(); a failing QVERIFY here returns from this helper only, and
    // the caller's test goes on.
    void writeSettings(const QByteArray& text, const QString& file = {}) const {
        QFile f(file.isEmpty() ? userFile() : file);
        QDir().mkpath(QFileInfo(f).path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // Owner-only permissions by default; settingsProblemsFailTheCheck widens them afterwards
        // to provoke the warning about a password that every user can read.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // Starts from the real environment and overrides only HOME and XDG_CONFIG_HOME, so a test can
    // still remove or add variables such as DISPLAY on the copy it gets.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("xdg")));
        return env;
    }

    // An empty environment, the default, is replaced by environment(); callers pass {} explicitly
    // only to reach the timeout argument.
    Run run(const QStringList& args, QProcessEnvironment env = {}, int timeoutMs = 60000) const {
        if (env.isEmpty())
            env = environment();
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VELNOR_PROGRAM), args);
        Run r;
        // On timeout the process is killed and reaped, and the default Run is returned; its exit
        // code of -1 tells a hang apart from the 0 or 1 the tests expect.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.ms = timer.elapsed();
        // A crash counts as -1 as well, since exitCode() means nothing after an abnormal exit.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QTemporaryDir m_dir;
};

// Lines whose text begins with "FAILED: ", the marker --check prints for each failed check.
QStringList failedLines(const Run& r) {
    return r.out.filter(QRegularExpression(QStringLiteral("^FAILED: ")));
}

// The checks that need the catalogue and the web server, in the order they are printed.
const QStringList kCatalogueChecks{u("catalogue connection"),
                                   u("platform statement"),
                                   u("主板 (zb)"),
                                   u("CPU (cpu)"),
                                   u("硬盘 (yp)"),
                                   u("内存 (nc)"),
                                   u("显卡 (xk)"),
                                   u("光驱 (gq)"),
                                   u("机箱 (jx)"),
                                   u("电源 (dy)"),
                                   u("显示器 (xsq)"),
                                   u("键鼠 (js)"),
                                   u("散热器 (srq)"),
                                   u("音箱 (yx)")};
// The five page checks follow the fourteen catalogue ones; with picture, settings files and quote
// book that makes the 22 checks named in the summaries.
const QStringList kPageChecks{u("page /zel_zel.htm"), u("page /zel_bjq.htm"), u("page /zel_tz.htm"),
                              u("page /zel_yh.htm"), u("page /zel_lx.htm")};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void wrongArgumentsAreRefused_data();
    void wrongArgumentsAreRefused();
    void settingsFileFound_data();
    void settingsFileFound();
    void settingsShowProblemsAndMaskThePassword();
    void checkPassesOnTheDemoServices();
    void checkWithCatalogueStopped();
    void checkWithCatalogueWedged();
    void checkWithAPageMissing();
    void checkWithWebServerWedged();
    void settingsProblemsFailTheCheck_data();
    void settingsProblemsFailTheCheck();
    void checkQuoteBook_data();
    void checkQuoteBook();
    void quotesCsv();
    void quotesCsvThatCannotBeWritten();
    void windowOpensOnTheSettingsInForce();
};

// A QSKIP in initTestCase skips every test in the class, not only this function.
void TestCommandLine::initTestCase() {
    // The machine's settings file applies to every run and no test can set it aside.
    if (QFile::exists(QStringLiteral("/etc/velnor/velnor.conf")))
        QSKIP("/etc/velnor/velnor.conf exists on this machine: its values would change every run");
}

void TestCommandLine::answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    // VELNOR_VERSION is a string macro, pasted onto "velnor " at compile time; the other entries
    // are prefixes, so any minor version of each library matches.
    const QStringList version{u("velnor " VELNOR_VERSION), u("Qt 6."), u("MariaDB Connector/C 3."), u("libcurl ")};
    QTest::newRow("--version") << QStringList{u("--version")} << version;
    QTest::newRow("-v") << QStringList{u("-v")} << version;
    QTest::newRow("--help") << QStringList{u("--help")}
                            << QStringList{u("--check"), u("--settings"), u("--version"), u("/etc/velnor/velnor.conf"),
                                           u("velnor/velnor.conf")};
    QTest::newRow("--settings") << QStringList{u("--settings")}
                                << QStringList{u("[catalogue]"), u("(built in)"), u("[quotes]"), u("valid_days = 7")};
    // With a fresh home no book exists, so the export writes zero revisions and exits 0;
    // answersWithoutADisplay expects its note on standard error.
    QTest::newRow("--quotes-csv with no book yet")
        << QStringList{u("--quotes-csv"), u("quotes.csv")} << QStringList{u("0 revisions written to quotes.csv")};
}

// Exit 0 with the expected text proves these options finish without ever connecting to the
// nonexistent display; each expected entry only has to appear somewhere in standard output.
void TestCommandLine::answersWithoutADisplay() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    Home home;
    // A GUI application would abort here: the X server named does not exist.
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const Run r = home.run(args, env);
    QCOMPARE(r.exitCode, 0);
    const QString out = r.out.join(u'\n');
    for (const QString& part : expected)
        QVERIFY2(out.contains(part), qPrintable(part + u(" not in:\n") + out));
    // Only --quotes-csv may write to standard error here, and only to say there is no book; every
    // other row needs an empty standard error.
    if (args.first() == u"--quotes-csv")
        QVERIFY(r.err.contains(u("no quote book yet")));
    else
        QCOMPARE(r.err, QString());
}

// Every row expects exit 1 and its message on standard error; rows with display false run with no
// display variables at all.
void TestCommandLine::wrongArgumentsAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option, window") << QStringList{u("--bogus")} << true << u("Unknown option 'bogus'");
    QTest::newRow("unknown option with --check")
        << QStringList{u("--check"), u("--bogus")} << true << u("Unknown option 'bogus'");
    QTest::newRow("stray argument, window")
        << QStringList{u("quote.txt")} << true << u("unexpected argument \"quote.txt\"");
    QTest::newRow("stray argument with --settings")
        << QStringList{u("--settings"), u("x")} << true << u("unexpected argument \"x\"");
    // Over ssh there is no display: the command line is judged before anything needs one.
    QTest::newRow("mistyped --check, no display") << QStringList{u("--chek")} << false << u("Unknown option 'chek'");
    QTest::newRow("stray argument, no display")
        << QStringList{u("quote.txt")} << false << u("unexpected argument \"quote.txt\"");
    // The toolkit's own options pass, their values with them, in either spelling.
    QTest::newRow("unknown option after the toolkit's, no display")
        << QStringList{u("-platform"), u("xcb"), u("--stylesheet=a.qss"), u("--chek")} << false
        << u("Unknown option 'chek'");
    // "fusion" is taken as the value of --style and -reverse as a lone flag, so quote.txt is the
    // only argument left over.
    QTest::newRow("a toolkit option's value is no stray argument, no display")
        << QStringList{u("--style"), u("fusion"), u("-reverse"), u("quote.txt")} << false
        << u("unexpected argument \"quote.txt\"");
    QTest::newRow("--quotes-csv without its file")
        << QStringList{u("--quotes-csv")} << true << u("Missing value after");
}

// The check that standard error never mentions "display" shows the arguments were refused before
// any display was needed.
void TestCommandLine::wrongArgumentsAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(QString, message);
    Home home;
    QProcessEnvironment env = home.environment();
    if (!display) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // QT_QPA_PLATFORM is removed as well, so no platform setting can point the program at a
        // display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    const Run r = home.run(args, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(!r.err.contains(u("display")), qPrintable(r.err));
}

void TestCommandLine::settingsFileFound_data() {
    QTest::addColumn<bool>("xdgSet");
    QTest::newRow("$XDG_CONFIG_HOME/velnor/velnor.conf") << true;
    QTest::newRow("~/.config/velnor/velnor.conf") << false;
}

// Without XDG_CONFIG_HOME the program is expected to fall back to $HOME/.config, which here is
// inside the scratch home.
void TestCommandLine::settingsFileFound() {
    QFETCH(bool, xdgSet);
    Home home;
    QProcessEnvironment env = home.environment();
    QString file = home.userFile();
    if (!xdgSet) {
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        file = home.path() + u("/.config/velnor/velnor.conf");
    }
    home.writeSettings("[shop]\nname = 测试分店\n", file);
    const Run r = home.run({u("--settings")}, env);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(u("  name = 测试分店    (") + file + u(":2)")), qPrintable(r.out.join(u'\n')));
    QVERIFY(r.out.contains(u("  ") + file + u(": read")));
}

void TestCommandLine::settingsShowProblemsAndMaskThePassword() {
    Home home;
    home.writeSettings("[catalogue]\nport = 99999\npassword = counter_pw_2024\n[shop]\nname = 分店\nmail = a@b\n");
    const Run r = home.run({u("--settings")});
    QCOMPARE(r.exitCode, 0);
    const QString f = home.userFile();
    QVERIFY2(r.err.contains(u("velnor: ") + f + u(":2: [catalogue] port: \"99999\" is not a port number")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(u("velnor: ") + f + u(":6: [shop] mail: unknown key")));
    const QString out = r.out.join(u'\n');
    // The invalid port is not used: the built-in default is shown in its place, marked as built
    // in.
    QVERIFY(r.out.contains(u("  port = ") + QString::fromLatin1(deploymentDefaults().dbPort) + u("    (built in)")));
    QVERIFY(r.out.contains(u("  password = ********    (") + f + u(":3)")));
    // The password must appear neither in the settings listing nor in any error message.
    QVERIFY(!out.contains(u("counter_pw_2024")) && !r.err.contains(u("counter_pw_2024")));
}

// Runs against the default, built-in services with an empty home, so every check is expected to
// pass.
void TestCommandLine::checkPassesOnTheDemoServices() {
    Home home;
    const Run r = home.run({u("--check")});
    QCOMPARE(failedLines(r), QStringList());
    QCOMPARE(r.exitCode, 0);
    // One line per check, in order, then the summary.
    QStringList checks = kCatalogueChecks + kPageChecks;
    // 19 check lines plus picture, settings files, quote book and the summary: 23 lines in all.
    QCOMPARE(r.out.size(), checks.size() + 4);
    for (int i = 0; i < checks.size(); ++i)
        QVERIFY2(r.out[i].startsWith(u("passed: ") + checks[i] + u(": ")), qPrintable(r.out[i]));
    // The picture line comes right after the 19 checks, at index 19, and must report a PNG content
    // type.
    QVERIFY(r.out[checks.size()].startsWith(u("passed: picture /tp/")));
    QVERIFY(r.out[checks.size()].contains(u("image/png")));
    // Neither the machine's settings file nor the user's exists in this home, and both are
    // reported that way.
    QCOMPARE(r.out[checks.size() + 1],
             u("passed: settings files: /etc/velnor/velnor.conf: not there; ") + home.userFile() + u(": not there"));
    QCOMPARE(r.out[checks.size() + 2], u("passed: quote book: ") + home.path() +
                                           u("/.local/share/velnor/quotes.sqlite: not made yet (the first "
                                             "quote saved makes it)"));
    QCOMPARE(r.out.last(), u("all 22 checks passed"));
    // Index 2 is the first category line; the pattern requires nonzero counts of brands and parts,
    // for example "3 brands, 40 parts".
    QVERIFY(r.out[2].contains(QRegularExpression(QStringLiteral("^passed: 主板 \\(zb\\): [1-9]\\d* brands, [1-9]\\d* "
                                                                "parts$"))));
}

// The catalogue port is set to the one testing::closedPort() returns, so the connection check is
// expected to fail with the error shown.
void TestCommandLine::checkWithCatalogueStopped() {
    Home home;
    const int port = testing::closedPort();
    home.writeSettings("[catalogue]\nport = " + QByteArray::number(port) + "\n");
    const Run r = home.run({u("--check")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out[0].startsWith(u("FAILED: catalogue connection: 127.0.0.1:%1: error 20").arg(port)),
             qPrintable(r.out[0]));
    QVERIFY(r.out[1].startsWith(u("FAILED: platform statement: not tried")));
    // When not tried, the twelve category checks collapse into one "brands and parts" line, which
    // is why this run has 11 lines before the summary.
    QVERIFY(r.out[2].startsWith(u("FAILED: brands and parts: not tried")));
    // The page checks do not depend on the catalogue, so they still pass at indexes 3 to 7.
    for (int i = 0; i < kPageChecks.size(); ++i)
        QVERIFY2(r.out[3 + i].startsWith(u("passed: ") + kPageChecks[i]), qPrintable(r.out[3 + i]));
    QVERIFY(r.out[8].startsWith(u("FAILED: picture: not tried")));
    QVERIFY(r.out[9].startsWith(u("passed: settings files: ")));
    QVERIFY(r.out[10].startsWith(u("passed: quote book: ")));
    // Connection, platform, brands and parts, and picture fail: 4 of the 11.
    QCOMPARE(r.out.last(), u("4 of 11 checks failed"));
}

// A catalogue server that accepts connections and never says a word: the check still ends, well within
// its promised bound, and says which server did not answer.
void TestCommandLine::checkWithCatalogueWedged() {
    Home home;
    testing::TinyHttpServer wedged(testing::TinyHttpServer::Mode::NeverAnswer);
    // Takes the text after the last colon of the address: an address ending in ":5555" gives
    // "5555".
    const QByteArray port = wedged.address().mid(wedged.address().lastIndexOf(':') + 1);
    home.writeSettings("[catalogue]\nport = " + port + "\n");
    // The outer limit of 120 s is larger than the 90 s the program must keep to, so a slow but
    // finished run is told apart from one that never ends.
    const Run r = home.run({u("--check")}, {}, 120000);
    QVERIFY2(r.exitCode == 1, "the check did not end within 120 s");
    QVERIFY2(r.ms < 90000, qPrintable(QString::number(r.ms)));
    QVERIFY2(r.out[0].startsWith(u("FAILED: catalogue connection: ")), qPrintable(r.out[0]));
    QVERIFY(r.out[0].contains(QString::fromLatin1(port)));
    for (int i = 0; i < kPageChecks.size(); ++i)
        QVERIFY2(r.out[3 + i].startsWith(u("passed: ") + kPageChecks[i]), qPrintable(r.out[3 + i]));
}

void TestCommandLine::checkWithAPageMissing() {
    Home home;
    // The test expects the 404 for the one path given here, and every other page to pass.
    testing::PageServer web({"/zel_lx.htm"});
    home.writeSettings("[web]\nserver = " + web.address() + "\n");
    const Run r = home.run({u("--check")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(failedLines(r), QStringList{u("FAILED: page /zel_lx.htm: HTTP 404 from ") +
                                         QString::fromLatin1(web.address()) + u("/zel_lx.htm")});
    // Exactly one picture line must name this server, showing pictures are fetched from the
    // configured web server too.
    QVERIFY(r.out
                .filter(QRegularExpression(QStringLiteral("^passed: picture /tp/.+ from ") +
                                           QRegularExpression::escape(QString::fromLatin1(web.address()))))
                .size() == 1);
    QCOMPARE(r.out.last(), u("1 of 22 checks failed"));
}

// A web server that never answers costs one request's time limit; the other requests are not tried.
void TestCommandLine::checkWithWebServerWedged() {
    Home home;
    testing::TinyHttpServer wedged(testing::TinyHttpServer::Mode::NeverAnswer);
    home.writeSettings("[web]\nserver = " + wedged.address() + "\n");
    const Run r = home.run({u("--check")}, {}, 120000);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.ms < 60000, qPrintable(QString::number(r.ms)));
    const QStringList failed = failedLines(r);
    // Five pages and the picture: six failed lines.
    QCOMPARE(failed.size(), 6);
    QVERIFY2(failed[0].startsWith(u("FAILED: page /zel_zel.htm: ") + QString::fromLatin1(wedged.address())),
             qPrintable(failed[0]));
    // Matching "imed out" accepts both "Timed out" and "timed out".
    QVERIFY2(failed[0].contains(u("imed out")), qPrintable(failed[0]));
    for (int i = 1; i < failed.size(); ++i)
        QVERIFY2(failed[i].contains(u(": not tried: the web server did not answer within 8 s")), qPrintable(failed[i]));
    QVERIFY(failed.last().startsWith(u("FAILED: picture /tp/")));
}

void TestCommandLine::settingsProblemsFailTheCheck_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("everyoneReads");
    QTest::addColumn<QStringList>("problems"); // parts of the lines on standard error
    QTest::newRow("unknown key") << QByteArray("[shop]\nmail = a@b\n") << false
                                 << QStringList{u(":2: [shop] mail: unknown key")};
    // Mistyped, the password line is still no message's to show, and still one others must not read.
    QTest::newRow("mistyped password line, every user reads the file")
        << QByteArray("[catalogue]\npassword: canary_s3cret\n") << true
        << QStringList{u(":2: password: no \"=\" after the key"),
                       u(": warning: it holds the catalogue password and every user of this machine can read it")};
    QTest::newRow("password line without a separator") << QByteArray("[catalogue]\npassword canary_s3cret\n") << false
                                                       << QStringList{u(":2: password: no \"=\" after the key")};
}

// The window would start all the same, but not with what the files meant: the check fails and says so;
// --settings names the same problems. Neither ever shows a password.
void TestCommandLine::settingsProblemsFailTheCheck() {
    QFETCH(QByteArray, text);
    QFETCH(bool, everyoneReads);
    QFETCH(QStringList, problems);
    Home home;
    home.writeSettings(text);
    if (everyoneReads)
        QVERIFY(QFile::setPermissions(home.userFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const Run check = home.run({u("--check")});
    const Run settings = home.run({u("--settings")});
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(settings.exitCode, 0);
    const int problemCount = int(problems.size());
    // The count is pluralized: one problem gives "1 problem", two give "2 problems".
    QCOMPARE(failedLines(check), QStringList{u("FAILED: settings files: %1 problem%2, named on standard error above")
                                                 .arg(problemCount)
                                                 .arg(problemCount == 1 ? QString() : u("s"))});
    QCOMPARE(check.out.last(), u("1 of 22 checks failed"));
    for (const QString& problem : problems) {
        // Each problem must be reported with the settings file's path directly before it, on both
        // runs' standard error.
        QVERIFY2(check.err.contains(home.userFile() + problem), qPrintable(check.err));
        QVERIFY2(settings.err.contains(home.userFile() + problem), qPrintable(settings.err));
    }
    for (const Run* r : {&check, &settings})
        QVERIFY2(!r->out.join(u'\n').contains(u("s3cret")) && !r->err.contains(u("s3cret")), qPrintable(r->err));
}

// The quote book's line: its check changes nothing, not even a damaged file.
void TestCommandLine::checkQuoteBook_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("line");
    QTest::newRow("three quotes") << u("three") << u("passed: quote book: %1: quick_check ok, 3 revisions");
    QTest::newRow("damaged") << u("damaged") << u("FAILED: quote book: %1: damaged (");
    QTest::newRow("from a newer Velnor") << u("newer")
                                         << u("FAILED: quote book: %1: made by a newer Velnor (version 99");
}

// Builds a book with three quotes in an inner scope, so the store is closed before the program
// opens the same file.
void TestCommandLine::checkQuoteBook() {
    QFETCH(QString, state);
    QFETCH(QString, line);
    Home home;
    const QString path = home.path() + u("/data/velnor/quotes.sqlite");
    {
        velnor::StoreOptions options;
        auto store = velnor::QuoteStore::open(path, options, nullptr, nullptr);
        QVERIFY(store);
        for (int i = 0; i < 3; ++i) {
            velnor::QuoteRecord r;
            r.counter = "PC1";
            r.lines[0].model = "board";
            QVERIFY(store->addQuote(r));
        }
        // A user_version of 99 makes the book look as if a newer format had made it.
        if (state == u"newer")
            QVERIFY(sqlite3_exec(store->handle(), "PRAGMA user_version=99", nullptr, nullptr, nullptr) == SQLITE_OK);
    }
    if (state == u"damaged") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Cutting the file to half its size plus 100 bytes leaves a damaged database for the check
        // to find.
        f.resize(f.size() / 2 + 100);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    QProcessEnvironment env = home.environment();
    // XDG_DATA_HOME points the program at this book instead of the default path under the home.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + u("/data"));
    const Run r = home.run({u("--check")}, env);
    const QStringList lines = r.out.filter(u("quote book: "));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(line.arg(path)), qPrintable(lines[0]));
    QCOMPARE(r.exitCode, state == u"three" ? 0 : 1);
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), before);
    QCOMPARE(QDir(home.path() + u("/data/velnor")).entryList({u("*.damaged-*")}, QDir::Files), QStringList());
}

// Every revision as CSV, with no display, exit 0.
void TestCommandLine::quotesCsv() {
    Home home;
    const QString book = home.path() + u("/.local/share/velnor/quotes.sqlite");
    QByteArray sentId;
    {
        auto store = velnor::QuoteStore::open(book, velnor::StoreOptions{}, nullptr, nullptr);
        QVERIFY(store);
        velnor::QuoteRecord r;
        r.counter = "PC1";
        r.customerName = velnor::gbk("王芳");
        r.lines[velnor::categoryIndex(velnor::ComponentCategory::Zb)].model = velnor::gbk("华硕 B760");
        r.lines[velnor::categoryIndex(velnor::ComponentCategory::Zb)].costPrice = "899";
        r.lines[velnor::categoryIndex(velnor::ComponentCategory::Cpu)].model = "i5";
        QVERIFY(store->addQuote(r));
        QVERIFY(store->changeStatus(r.id, velnor::StatusChange::MarkSent));
        velnor::QuoteRecord next = r;
        QVERIFY(store->addRevision(next, r.id));
    }
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString csv = home.path() + u("/all.csv");
    const Run r = home.run({u("--quotes-csv"), csv}, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringList{u("2 revisions written to ") + csv});
    QCOMPARE(r.err, QString());
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The file must begin with the UTF-8 byte order mark, which the next line skips with mid(3)
    // before splitting rows on CRLF.
    QVERIFY(text.startsWith("\xEF\xBB\xBF报价单号,"));
    const QStringList rows = QString::fromUtf8(text.mid(3)).split(u("\r\n"), Qt::SkipEmptyParts);
    // One header row plus two revisions of two lines each: five rows.
    QCOMPARE(rows.size(), 1 + 2 + 2);
    QVERIFY(rows[1].startsWith(u("PC1-")) && rows[1].contains(u(",已作废,PC1,")) && rows[1].contains(u(",王芳,")));
    QVERIFY(rows[1].contains(u(",主板,,华硕 B760,")));
    // Row 4 is the second revision's CPU line; its number carries the "-2" suffix and its revision
    // column reads 2.
    QVERIFY(rows[4].contains(u("-2,2,草稿,")) && rows[4].contains(u(",CPU,,i5,")));
}

// A path in a folder that does not exist: exit 1, the error names the path, and standard output
// stays empty.
void TestCommandLine::quotesCsvThatCannotBeWritten() {
    Home home;
    const Run r = home.run({u("--quotes-csv"), home.path() + u("/no/such/folder/all.csv")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u("no/such/folder/all.csv: ")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// What a shop does: a settings file with its own title and name, and the program opens on it.
void TestCommandLine::windowOpensOnTheSettingsInForce() {
    // Checks only the test's own environment for an X server; the program started below inherits
    // it through home.environment().
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (the test runs under xvfb-run)");
    Home home;
    home.writeSettings("[window]\ntitle = 柜台一号 报价\n[shop]\nname = 测试分店\n");
    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.start(QStringLiteral(VELNOR_PROGRAM), {});
    QVERIFY(p.waitForStarted());
    auto windowShown = [] {
        QProcess search;
        // The anchored pattern matches only a window whose whole title is the one set in the
        // settings file.
        search.start(QStringLiteral("xdotool"), {u("search"), u("--name"), u("^柜台一号 报价$")});
        search.waitForFinished(10000);
        return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    // Polls the search for up to 60 s; each search may itself take up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 60000);
    // The program must still be running once the window shows, and then end within 30 s of being
    // asked to terminate.
    QCOMPARE(p.state(), QProcess::Running);
    p.terminate();
    QVERIFY(p.waitForFinished(30000));
    // The file was read without a word about it.
    QVERIFY(!QString::fromUtf8(p.readAllStandardError()).contains(u("velnor: ")));
}

// The test program itself needs no display; only the window test's child program does.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
