// The installation's settings files laid over the built-in deployment data.
#include "model/gbk.h"
#include "model/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace velnor;

namespace {

// Shorthand for building QStrings from UTF-8 literals, since many expected messages hold Chinese
// text.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Built-in values unlike any a test file writes.
Deployment builtIn() {
    // Each built-in value differs from anything a test file writes, so a comparison can tell a
    // built-in value from a file value. Messages expect "4433", "7", "local" and the password text
    // from here.
    Deployment d;
    d.dbHost = "db.builtin.example";
    d.dbAccount = "built_in_acc";
    d.dbPassword = "built_in_password_";
    d.dbPort = "4433";
    d.pictureServer = "http://www.builtin.example";
    d.shopName = gbk("内置电脑");
    d.shopPhone = "0571-0000 0000";
    d.shopFax = "0571-0000 0001";
    d.shopWeb = "http://builtin.example";
    d.shopAddress = gbk("内置地址");
    d.shopDirections = gbk("(内置)");
    // The status text is derived from the phone here, so a later phone line can rebuild it;
    // statusGreetingFollowsThePhone checks that.
    d.windowTitle = defaultWindowTitle();
    d.statusText = defaultStatusText(d.shopPhone);
    d.quotesCounter = "BUILTIN";
    d.quotesValidDays = "7";
    d.quotesStore = "local";
    d.quotesHost = "book.builtin.example";
    d.quotesPort = "3306";
    d.quotesDatabase = "velnor_quotes";
    d.quotesAccount = "velnor_book";
    d.quotesPassword = "built_in_book_secret";
    return d;
}

// Reads the Deployment field through the pointer-to-member in the setting's table entry, so a test
// can address any setting by its enum alone.
const QByteArray& valueOf(const InstallationSettings& s, Setting setting) {
    return s.values.*(settingInfo(setting).field);
}

// Starts from the built-in settings and applies one text as if read from a file named name. That
// name, "test.conf" by default, appears in every expected message and origin.
InstallationSettings fromText(const QByteArray& text, const QString& name = QStringLiteral("test.conf")) {
    InstallationSettings s = builtInSettings(builtIn());
    applySettingsText(s, name, text);
    return s;
}

// Default permissions of zero leave the file's mode as QFile created it. Only a non-empty set is
// applied.
void writeFile(const QString& path, const QByteArray& text, QFileDevice::Permissions permissions = {}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (permissions)
        QVERIFY(f.setPermissions(permissions));
}

// Three nested modes: owner read and write, plus group read, plus read by everyone. The tests
// expect a password warning only for the last.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kGroupToo = kOwnerOnly | QFileDevice::ReadGroup;
constexpr auto kEveryone = kGroupToo | QFileDevice::ReadOther;

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void everyKeyTakesItsValue_data();
    void everyKeyTakesItsValue();
    void badLinesKeepTheValueInForce_data();
    void badLinesKeepTheValueInForce();
    void passwordNeverShown();
    void mistypedPasswordLine_data();
    void mistypedPasswordLine();
    void repeatedKeyLastLineWins();
    void twoFilesLayeredKeyByKey();
    void badValueInUserFileKeepsMachineValue();
    void statusGreetingFollowsThePhone();
    void fileThatCannotBeRead();
    void passwordFileReadableByOthers_data();
    void passwordFileReadableByOthers();
    void quoteBookPasswordFileReadableByOthers_data();
    void quoteBookPasswordFileReadableByOthers();
    void describeListsEveryValueAndItsOrigin();
    void filePaths_data();
    void filePaths();
    void exampleFileSetsEveryKey();
};

// Each row sets one key and expects its stored value as GBK bytes, plus the line number recorded
// as its origin. The setting travels as an int because that is the column type.
void TestSettingsFile::everyKeyTakesItsValue_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QByteArray>("expected"); // GBK
    QTest::addColumn<int>("line");
    // The row lambda converts the Setting to int for the column.
    auto row = [](const char* name, const char* text, Setting s, const QByteArray& expected, int line) {
        QTest::newRow(name) << QByteArray(text) << int(s) << expected << line;
    };
    row("host", "[catalogue]\nhost = db.myshop.example\n", Setting::CatalogueHost, "db.myshop.example", 2);
    row("several hosts pass as written", "[catalogue]\nhost = db1.example,db2.example", Setting::CatalogueHost,
        "db1.example,db2.example", 2);
    // An empty host is accepted and stored as empty, not rejected.
    row("empty host (local server)", "[catalogue]\nhost =\n", Setting::CatalogueHost, "", 2);
    row("port", "[catalogue]\nport = 3306\n", Setting::CataloguePort, "3306", 2);
    // Port values are stored in normal form: "03306" is stored as "3306".
    row("port with leading zero", "[catalogue]\nport=03306", Setting::CataloguePort, "3306", 2);
    row("port bounds, low", "[catalogue]\nport = 1", Setting::CataloguePort, "1", 2);
    row("port bounds, high", "[catalogue]\nport = 65535", Setting::CataloguePort, "65535", 2);
    row("account", "[catalogue]\naccount = shop_reader", Setting::CatalogueAccount, "shop_reader", 2);
    row("password", "[catalogue]\npassword = s3cret word", Setting::CataloguePassword, "s3cret word", 2);
    row("empty password", "[catalogue]\npassword =", Setting::CataloguePassword, "", 2);
    row("web server", "[web]\nserver = http://www.myshop.example", Setting::WebServer, "http://www.myshop.example", 2);
    row("web server, https with port", "[web]\nserver = https://pics.example:8443", Setting::WebServer,
        "https://pics.example:8443", 2);
    // Trailing slashes are removed from the server address before it is stored.
    row("web server, trailing slashes dropped", "[web]\nserver = http://www.myshop.example//", Setting::WebServer,
        "http://www.myshop.example", 2);
    // Addresses are built from it byte for byte and go to DNS: a Chinese host name in its punycode form.
    row("web server, Chinese host", "[web]\nserver = http://商店.example", Setting::WebServer,
        "http://xn--czrs0t.example", 2);
    // Each label of the host is converted on its own ("图片" and "商店" each become an xn-- label).
    // The port is kept and the trailing slash dropped.
    row("web server, Chinese host with a port", "[web]\nserver = https://图片.商店.example:8443/", Setting::WebServer,
        "https://xn--wcsw84d.xn--czrs0t.example:8443", 2);
    // Chinese values are stored as GBK bytes, so the expected value is built with gbk().
    row("shop name in Chinese, stored GBK", "[shop]\nname = 星河电脑", Setting::ShopName, gbk("星河电脑"), 2);
    row("phone", "[shop]\nphone = 010-1234 5678", Setting::ShopPhone, "010-1234 5678", 2);
    row("fax", "[shop]\nfax = 010-1234 5679", Setting::ShopFax, "010-1234 5679", 2);
    row("shop web", "[shop]\nweb = http://www.myshop.example", Setting::ShopWeb, "http://www.myshop.example", 2);
    row("address", "[shop]\naddress = 北京市海淀区中关村大街 1 号", Setting::ShopAddress,
        gbk("北京市海淀区中关村大街 1 号"), 2);
    row("directions", "[shop]\ndirections = (地铁 4 号线)", Setting::ShopDirections, gbk("(地铁 4 号线)"), 2);
    row("title", "[window]\ntitle = 我的报价 V2", Setting::WindowTitle, gbk("我的报价 V2"), 2);
    row("status", "[window]\nstatus = 欢迎光临", Setting::WindowStatus, gbk("欢迎光临"), 2);
    row("euro sign is GBK (0x80)", "[window]\ntitle = 价格 €", Setting::WindowTitle, gbk("价格 €"), 2);
    // Double quotes keep spaces at both ends of the value; without them the value is trimmed (see
    // the tab and trailing-space row below).
    row("quotes keep the spaces at the ends", "[window]\ntitle = \"  框 \"", Setting::WindowTitle, gbk("  框 "), 2);
    // Only the first "=" splits key from value, and "#" or ";" inside a value is kept. Comments
    // are whole lines only.
    row("an equals sign inside the value", "[catalogue]\npassword = a=b", Setting::CataloguePassword, "a=b", 2);
    row("a hash inside the value", "[catalogue]\npassword = a#b;c", Setting::CataloguePassword, "a#b;c", 2);
    row("quote book shared", "[quotes]\nstore = shared", Setting::QuotesStore, "shared", 2);
    row("quote book local", "[quotes]\nstore = local", Setting::QuotesStore, "local", 2);
    row("quote book hosts", "[quotes]\nhost = db1.example,db2.example:3307", Setting::QuotesHost,
        "db1.example,db2.example:3307", 2);
    row("quote book port", "[quotes]\nport = 13306", Setting::QuotesPort, "13306", 2);
    row("quote book database", "[quotes]\ndatabase = Shop_2_quotes", Setting::QuotesDatabase, "Shop_2_quotes", 2);
    row("quote book account", "[quotes]\naccount = book_writer", Setting::QuotesAccount, "book_writer", 2);
    row("quote book password", "[quotes]\npassword = a=b#c", Setting::QuotesPassword, "a=b#c", 2);
    row("comments, blank lines, CR LF, byte order mark",
        "\xEF\xBB\xBF# shop settings\r\n\r\n; more\r\n  [ shop ]  \r\n\tname\t=\t小店 \r\n", Setting::ShopName,
        gbk("小店"), 5);
    row("counter code", "[quotes]\ncounter = PC-02", Setting::QuotesCounter, "PC-02", 2);
    // 24 characters is the longest counter code accepted; the 25-character one further down is
    // rejected.
    row("counter code, longest", "[quotes]\ncounter = abcdefghijklmnopqrstuv_1", Setting::QuotesCounter,
        "abcdefghijklmnopqrstuv_1", 2);
    row("valid days", "[quotes]\nvalid_days = 30", Setting::QuotesValidDays, "30", 2);
    row("valid days, bounds", "[quotes]\nvalid_days = 365", Setting::QuotesValidDays, "365", 2);
    row("valid days, leading zero", "[quotes]\nvalid_days = 014", Setting::QuotesValidDays, "14", 2);
    row("other sections between", "[catalogue]\nport = 3307\n[shop]\nname = A\n[catalogue]\nhost = h",
        Setting::CatalogueHost, "h", 6);
    row("markup", "[quotes]\nmarkup = 15", Setting::QuoteMarkup, "15", 2);
    row("markup with a decimal", "[quotes]\nmarkup = 12.5", Setting::QuoteMarkup, "12.5", 2);
    row("no markup", "[quotes]\nmarkup = 0", Setting::QuoteMarkup, "0", 2);
    row("markup at its top", "[quotes]\nmarkup = 1000", Setting::QuoteMarkup, "1000", 2);
    // Markup is stored in plain form: "015.50" becomes "15.5".
    row("markup written back plainly", "[quotes]\nmarkup = 015.50", Setting::QuoteMarkup, "15.5", 2);
    row("round_to", "[quotes]\nround_to = 50", Setting::QuoteRoundTo, "50", 2);
    row("round_to one yuan", "[quotes]\nround_to = 1", Setting::QuoteRoundTo, "1", 2);
    row("round_to at its top", "[quotes]\nround_to = 10000", Setting::QuoteRoundTo, "10000", 2);
}

void TestSettingsFile::everyKeyTakesItsValue() {
    QFETCH(QByteArray, text);
    QFETCH(int, setting);
    QFETCH(QByteArray, expected);
    QFETCH(int, line);
    const InstallationSettings s = fromText(text);
    // A valid line produces no message at all.
    QCOMPARE(s.messages, QStringList());
    QCOMPARE(valueOf(s, Setting(setting)), expected);
    QCOMPARE(s.origin(Setting(setting)), (SettingOrigin{QStringLiteral("test.conf"), line}));
    // Every value the text does not set stays built in (the greeting follows the phone: its own test).
    const InstallationSettings plain = builtInSettings(builtIn());
    for (const SettingInfo& info : settingTable()) {
        if (!s.origin(info.setting).isBuiltIn() || info.setting == Setting::WindowStatus)
            continue;
        QCOMPARE(valueOf(s, info.setting), valueOf(plain, info.setting));
    }
}

// Each row must produce exactly one message containing every listed part, while the named setting
// stays built in.
void TestSettingsFile::badLinesKeepTheValueInForce_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("setting");         // the value that must stay built in
    QTest::addColumn<QStringList>("message"); // parts of the one message expected
    auto row = [](const char* name, const QByteArray& text, Setting s, const QStringList& parts) {
        QTest::newRow(name) << text << int(s) << parts;
    };
    // Every port message ends by naming the value left in force and where it came from.
    const QStringList portStays{"\"4433\" (built in)"};
    // Builds a port row from a bad value, so all port rows share one message shape.
    auto port = [&](const char* name, const char* value) {
        row(name, QByteArray("[catalogue]\nport = ") + value + "\n", Setting::CataloguePort,
            QStringList{"test.conf:2: [catalogue] port: \"" + u(value) + "\" is not a port number from 1 to 65535"} +
                portStays);
    };
    port("port, letters", "abc");
    port("port, zero", "0");
    port("port, above 65535", "65536");
    // 4294967297 is 2^32 + 1, which taken modulo 2^32 is 1, a port inside the range. The row
    // expects rejection all the same.
    port("port, far above", "4294967297");
    port("port, negative", "-1");
    port("port, plus sign", "+80");
    port("port, trailing letters", "4433x");
    port("port, inner space", "44 33");
    port("port, empty", "");
    port("port, decimal", "3306.0");
    // An unknown section is reported once, on its own line. The keys under it are skipped without
    // further messages.
    row("unknown section: its keys are ignored", "[catalog]\nport = 3306\n", Setting::CataloguePort,
        {"test.conf:1: [catalog]: unknown section"});
    // The unknown-key message lists the section's accepted keys.
    row("unknown key", "[catalogue]\nhost = h\nportnumber = 3306\n", Setting::CataloguePort,
        {"test.conf:3: [catalogue] portnumber: unknown key", "host, port, account, password"});
    row("key of another section", "[shop]\nport = 3306\n", Setting::CataloguePort,
        {"test.conf:2: [shop] port: unknown key"});
    row("keys are lower case", "[catalogue]\nPort = 3306\n", Setting::CataloguePort,
        {"test.conf:2: [catalogue] Port: unknown key"});
    // A key before any section line is reported with that line's number.
    row("key before any section", "port = 3306\n", Setting::CataloguePort,
        {"test.conf:1: port: set before the first [section]"});
    row("not a key = value line", "[catalogue]\nport 3306\n", Setting::CataloguePort,
        {"test.conf:2: port: no \"=\" after the key; the line is ignored (write port = value)"});
    row("neither section nor key = value", "[catalogue]\n3306\n", Setting::CataloguePort,
        {"test.conf:2: the line is neither [section] nor key = value; ignored"});
    // A broken section line leaves no section in force, so the port line after it is dropped
    // without a second message.
    row("broken section line: the keys after it are ignored", "[catalogue\nport = 3306\n", Setting::CataloguePort,
        {"test.conf:1: the line starts with \"[\" but is not a [section] line"});
    // The message quotes the rejected value and the built-in value that stays.
    row("GBK cannot hold it", "[shop]\nname = 星河 😀\n", Setting::ShopName,
        {"test.conf:2: [shop] name: \"星河 😀\" holds characters that GBK cannot hold",
         "the value stays \"内置电脑\" (built in)"});
    row("GBK cannot hold a bullet", "[window]\ntitle = • Velnor\n", Setting::WindowTitle,
        {"test.conf:2: [window] title:", "GBK cannot hold"});
    // Raw GBK bytes are not valid UTF-8, so the settings file must be written in UTF-8 even though
    // values are stored as GBK.
    row("not UTF-8", "[shop]\nname = \xD0\xC7\xBA\xD3\n", Setting::ShopName,
        {"test.conf:2: [shop] name: the line is not UTF-8 text", "(built in)"});
    // The scheme is required; a bare host is rejected.
    row("web server without scheme", "[web]\nserver = www.myshop.example\n", Setting::WebServer,
        {"test.conf:2: [web] server: \"www.myshop.example\" is not a web server address",
         "stays \"http://www.builtin.example\""});
    row("web server, other scheme", "[web]\nserver = ftp://www.myshop.example\n", Setting::WebServer,
        {"test.conf:2: [web] server:", "is not a web server address"});
    // Trailing slashes are dropped, but any path after the host makes the address invalid.
    row("web server with a path", "[web]\nserver = http://www.myshop.example/pics\n", Setting::WebServer,
        {"test.conf:2: [web] server:", "is not a web server address"});
    // Counter rows share one message shape: the rejected value, then the built-in "BUILTIN" that
    // stays.
    auto counter = [&](const char* name, const char* value) {
        row(name, QByteArray("[quotes]\ncounter = ") + value + "\n", Setting::QuotesCounter,
            {"test.conf:2: [quotes] counter: \"" + u(value) + "\" is not a counter code",
             "stays \"BUILTIN\" (built in)"});
    };
    counter("counter, Chinese", "一号柜台");
    counter("counter, space", "PC 1");
    counter("counter, dot", "pc.shop");
    counter("counter, leading dash", "-pc1");
    counter("counter, trailing dash", "pc1-");
    counter("counter, too long", "abcdefghijklmnopqrstuvwxy");
    counter("counter, empty", "");
    auto days = [&](const char* name, const char* value) {
        row(name, QByteArray("[quotes]\nvalid_days = ") + value + "\n", Setting::QuotesValidDays,
            {"test.conf:2: [quotes] valid_days: \"" + u(value) + "\" is not a number of days from 1 to 365",
             "stays \"7\" (built in)"});
    };
    // Accepted days run from 1 to 365; both ends fail just outside them.
    days("valid days, zero", "0");
    days("valid days, above a year", "366");
    days("valid days, negative", "-3");
    days("valid days, words", "seven");
    days("valid days, decimal", "7.5");
    days("valid days, empty", "");
    row("web server without host", "[web]\nserver = http://\n", Setting::WebServer,
        {"test.conf:2: [web] server:", "is not a web server address"});
    row("quote book store neither local nor shared", "[quotes]\nstore = mariadb\n", Setting::QuotesStore,
        {"test.conf:2: [quotes] store: \"mariadb\" is not local or shared", "stays \"local\" (built in)"});
    row("quote book store in capitals", "[quotes]\nstore = Shared\n", Setting::QuotesStore,
        {"test.conf:2: [quotes] store:", "is not local or shared"});
    row("quote book port", "[quotes]\nport = 3306x\n", Setting::QuotesPort,
        {"test.conf:2: [quotes] port: \"3306x\" is not a port number from 1 to 65535"});
    // Database names that hold a backquote, a dash, nothing, or 65 characters are all rejected.
    row("quote book database with a backquote", "[quotes]\ndatabase = velnor`; DROP\n", Setting::QuotesDatabase,
        {"test.conf:2: [quotes] database:", "is not a database name"});
    row("quote book database with a dash", "[quotes]\ndatabase = velnor-quotes\n", Setting::QuotesDatabase,
        {"is not a database name"});
    row("quote book database empty", "[quotes]\ndatabase =\n", Setting::QuotesDatabase, {"is not a database name"});
    row("quote book database too long", "[quotes]\ndatabase = " + QByteArray(65, 'q') + "\n", Setting::QuotesDatabase,
        {"is not a database name"});
    // An unknown key in [quotes] gets a message listing that section's keys.
    row("unknown key of [quotes] names the keys", "[quotes]\nserver = h\n", Setting::QuotesHost,
        {"test.conf:2: [quotes] server: unknown key", "store, host, port, database, account, password"});
    // Markup and round_to rows share one shape. The expected message reports "10" for both even
    // though builtIn() sets neither.
    auto number = [&](const char* name, const char* key, const char* value, Setting s, const char* rule) {
        row(name, QByteArray("[quotes]\n") + key + " = " + value + "\n", s,
            {u("test.conf:2: [quotes] ") + u(key) + u(": \"") + u(value) + u("\" is not ") + u(rule),
             u("the value stays \"10\" (built in)")});
    };
    const char* percentage = "a percentage from 0 to 1000";
    number("markup, letters", "markup", "abc", Setting::QuoteMarkup, percentage);
    number("markup, negative", "markup", "-5", Setting::QuoteMarkup, percentage);
    number("markup, above 1000", "markup", "1000.5", Setting::QuoteMarkup, percentage);
    number("markup, with a percent sign", "markup", "10%", Setting::QuoteMarkup, percentage);
    number("markup, two points", "markup", "1.2.3", Setting::QuoteMarkup, percentage);
    number("markup, a point alone", "markup", ".", Setting::QuoteMarkup, percentage);
    number("markup, empty", "markup", "", Setting::QuoteMarkup, percentage);
    // Full-width digits are not taken as a percentage.
    number("markup, full-width digits", "markup", "１５", Setting::QuoteMarkup, percentage);
    const char* yuan = "a whole number of yuan from 1 to 10000";
    number("round_to, zero", "round_to", "0", Setting::QuoteRoundTo, yuan);
    number("round_to, a fraction", "round_to", "2.5", Setting::QuoteRoundTo, yuan);
    number("round_to, above 10000", "round_to", "10001", Setting::QuoteRoundTo, yuan);
    number("round_to, negative", "round_to", "-10", Setting::QuoteRoundTo, yuan);
    number("round_to, with the unit", "round_to", "10元", Setting::QuoteRoundTo, yuan);
    // A near-miss key name is unknown, and the message lists markup and round_to among the valid
    // keys.
    row("a key of [quotes] that is not there", "[quotes]\nmarkup_percent = 5\n", Setting::QuoteMarkup,
        {"test.conf:2: [quotes] markup_percent: unknown key", "markup, round_to"});
}

void TestSettingsFile::badLinesKeepTheValueInForce() {
    QFETCH(QByteArray, text);
    QFETCH(int, setting);
    QFETCH(QStringList, message);
    const InstallationSettings s = fromText(text);
    QCOMPARE(s.messages.size(), 1);
    for (const QString& part : message)
        QVERIFY2(s.messages[0].contains(part), qPrintable(s.messages[0] + u(" lacks ") + part));
    // The rejected line must leave the value equal to the plain built-in one, and its origin still
    // built in.
    QCOMPARE(valueOf(s, Setting(setting)), valueOf(builtInSettings(builtIn()), Setting(setting)));
    QVERIFY(s.origin(Setting(setting)).isBuiltIn());
}

// Both a rejected new password and the built-in one it leaves in force must be kept out of the
// message.
void TestSettingsFile::passwordNeverShown() {
    // A message about a password names the line and key but never the password, old or new.
    const InstallationSettings s = fromText("[catalogue]\npassword = top_secret😀\n");
    QCOMPARE(s.messages.size(), 1);
    QVERIFY(s.messages[0].startsWith(u("test.conf:2: [catalogue] password: ")));
    QVERIFY(!s.messages[0].contains(u("top_secret")));
    QVERIFY(!s.messages[0].contains(u("built_in_password_")));
    // The password's place in the message is shown as asterisks.
    QVERIFY(s.messages[0].contains(u("********")));
    for (const QString& line : describeSettings(s))
        QVERIFY(!line.contains(u("built_in_password_")));

    // The quote book's password likewise, in messages and in the listing.
    const InstallationSettings book = fromText("[quotes]\npassword = book_secret😀\n");
    QCOMPARE(book.messages.size(), 1);
    QVERIFY(book.messages[0].startsWith(u("test.conf:2: [quotes] password: the password ")));
    QVERIFY(!book.messages[0].contains(u("book_secret")));
    QVERIFY(!book.messages[0].contains(u("built_in_book_secret")));
    // The listing shows the built-in book password masked, with its origin.
    QVERIFY(describeSettings(book).contains(u("  password = ********    (built in)")));
    // Even an accepted password never appears in the listing.
    for (const QString& line : describeSettings(fromText("[quotes]\npassword = taken_book_secret\n")))
        QVERIFY(!line.contains(u("book_secret")));
}

// warned says whether a read-by-everyone warning ("chmod o-r") is expected for the file.
void TestSettingsFile::mistypedPasswordLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("warned"); // of a file every user may read
    auto row = [](const char* name, const char* text, bool warned) {
        QTest::newRow(name) << QByteArray(text) << warned;
    };
    row("colon for equals", "[catalogue]\npassword: s3cret\n", true);
    row("space for equals", "[catalogue]\npassword s3cret\n", true);
    row("tab for equals", "[catalogue]\npassword\ts3cret\n", true);
    row("colon and equals", "[catalogue]\npassword := s3cret\n", true);
    row("colon, equals inside the password", "[catalogue]\npassword: s3cret=x\n", true);
    row("half quoted", "[catalogue]\npassword \"s3cret\n", true);
    row("upper case key", "[catalogue]\nPassword = s3cret\n", true);
    row("other spelling", "[catalogue]\npasswd=s3cret\n", true);
    row("key in two words", "[catalogue]\npass word = s3cret\n", true);
    row("section and key on one line", "[catalogue] password = s3cret\n", true);
    row("section and key on one line, no equals", "[catalogue] password s3cret\n", true);
    row("broken section line, then the password", "[catalogue\npassword s3cret\n", true);
    row("in another section", "[shop]\npassword = s3cret\n", true);
    row("in an unknown section", "[catalog]\npassword = s3cret\n", true);
    row("before the first section", "password = s3cret\n", true);
    row("before the first section, no equals", "password s3cret\n", true);
    // Nothing tells such a line from any other stray word: no warning, and no echo either.
    row("the password alone on the next line", "[catalogue]\npassword\ns3cret\n", false);
    row("with a colon, before an equals sign", "[catalogue]\ns3cret: x = y\n", false);
}

// No message shows a password, whatever the line that holds it looks like; and a file that holds one in a
// line no key takes is still one that others must not read.
void TestSettingsFile::mistypedPasswordLine() {
    QFETCH(QByteArray, text);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("velnor.conf"));
    // The file is readable by everyone, so a warning appears exactly when the text is taken to
    // hold a password somewhere.
    writeFile(path, text, kEveryone);
    const InstallationSettings s = loadInstallationSettings(builtIn(), {path});
    // Every row produces at least one message, whether about the line or about the file mode.
    QVERIFY(!s.messages.isEmpty());
    for (const QString& message : s.messages)
        QVERIFY2(!message.contains(u("s3cret")), qPrintable(message));
    for (const QString& line : describeSettings(s))
        QVERIFY2(!line.contains(u("s3cret")), qPrintable(line));
    // No mistyped line may set the catalogue password; it stays built in.
    QCOMPARE(s.values.dbPassword, builtIn().dbPassword);
    const bool warning =
        std::any_of(s.messages.begin(), s.messages.end(), [&](const QString& m) { return m.contains(u("chmod o-r")); });
    QCOMPARE(warning, warned);
}

void TestSettingsFile::repeatedKeyLastLineWins() {
    const InstallationSettings s = fromText("[catalogue]\nport = 3306\nport = 3307\n");
    QCOMPARE(valueOf(s, Setting::CataloguePort), "3307");
    QCOMPARE(s.origin(Setting::CataloguePort).line, 3);
    // The repeat itself is reported, naming the line it overrides.
    QCOMPARE(s.messages, QStringList{u("test.conf:3: [catalogue] port: set again; this line wins over line 2")});
}

void TestSettingsFile::twoFilesLayeredKeyByKey() {
    QTemporaryDir dir;
    const QString machine = dir.filePath(QStringLiteral("machine.conf"));
    const QString user = dir.filePath(QStringLiteral("user.conf"));
    writeFile(machine, "[catalogue]\nhost = db.shop.example\nport = 3306\n[shop]\nname = 总店\n", kGroupToo);
    writeFile(user, "# the counter's own\n[catalogue]\nport = 3307\n[window]\ntitle = 柜台一\n", kOwnerOnly);
    // Files apply in list order, machine first, so the user file overrides per key and not per
    // file.
    const InstallationSettings s = loadInstallationSettings(builtIn(), {machine, user});
    QCOMPARE(s.messages, QStringList());
    // files records each path with what happened to it.
    QCOMPARE(s.files, (QStringList{machine + u(": read"), user + u(": read")}));
    QCOMPARE(s.values.dbHost, "db.shop.example");
    QCOMPARE(s.origin(Setting::CatalogueHost), (SettingOrigin{machine, 2}));
    QCOMPARE(s.values.dbPort, "3307");
    QCOMPARE(s.origin(Setting::CataloguePort), (SettingOrigin{user, 3}));
    QCOMPARE(s.values.shopName, gbk("总店"));
    QCOMPARE(s.origin(Setting::ShopName), (SettingOrigin{machine, 5}));
    QCOMPARE(s.values.windowTitle, gbk("柜台一"));
    QCOMPARE(s.origin(Setting::WindowTitle), (SettingOrigin{user, 5}));
    QCOMPARE(s.values.dbAccount, builtIn().dbAccount);
    QVERIFY(s.origin(Setting::CatalogueAccount).isBuiltIn());

    // Only the user's file: the machine's is simply not there.
    const InstallationSettings only = loadInstallationSettings(builtIn(), {dir.filePath(u("absent.conf")), user});
    QCOMPARE(only.messages, QStringList());
    QCOMPARE(only.files, (QStringList{dir.filePath(u("absent.conf")) + u(": not there"), user + u(": read")}));
    QCOMPARE(only.values.dbHost, builtIn().dbHost);
    QCOMPARE(only.values.dbPort, "3307");
}

void TestSettingsFile::badValueInUserFileKeepsMachineValue() {
    InstallationSettings s = builtInSettings(builtIn());
    // Two texts applied in turn, as loadInstallationSettings does with its file list.
    applySettingsText(s, u("/etc/velnor/velnor.conf"), "[catalogue]\nport = 3306\n");
    applySettingsText(s, u("/home/a/.config/velnor/velnor.conf"), "[catalogue]\n\nport = 33o6\n");
    QCOMPARE(s.values.dbPort, "3306");
    QCOMPARE(s.origin(Setting::CataloguePort), (SettingOrigin{u("/etc/velnor/velnor.conf"), 2}));
    QCOMPARE(s.messages,
             QStringList{u("/home/a/.config/velnor/velnor.conf:3: [catalogue] port: \"33o6\" is not a port number "
                           "from 1 to 65535; the value stays \"3306\" (/etc/velnor/velnor.conf:2)")});
}

void TestSettingsFile::statusGreetingFollowsThePhone() {
    // A shop that sets only its phone gets its own number at the end of the built-in greeting...
    InstallationSettings s = fromText("[shop]\nphone = 021-5555 6666\n");
    // Only the phone is set, so the greeting is rebuilt around it but its origin stays built in.
    QCOMPARE(s.values.statusText, defaultStatusText("021-5555 6666"));
    QVERIFY(s.origin(Setting::WindowStatus).isBuiltIn());
    // The listing explains that the greeting ends with the phone, naming where the phone was set.
    QVERIFY(describeSettings(s).join(QLatin1Char('\n')).contains(u("ending with the [shop] phone of test.conf:2")));
    // ...whichever file sets it, and in whichever order the lines come...
    s = fromText("[window]\ntitle = t\n[shop]\nphone = 1\n");
    QCOMPARE(s.values.statusText, defaultStatusText("1"));
    // ...but a greeting set in any file stays as written.
    InstallationSettings layered = builtInSettings(builtIn());
    // A greeting set earlier stays as written, even when a later file sets the phone.
    applySettingsText(layered, u("machine"), "[window]\nstatus = 欢迎\n");
    applySettingsText(layered, u("user"), "[shop]\nphone = 021-5555 6666\n");
    QCOMPARE(layered.values.statusText, gbk("欢迎"));
    s = fromText("[shop]\nphone = 1\n[window]\nstatus = 你好\n");
    QCOMPARE(s.values.statusText, gbk("你好"));
}

void TestSettingsFile::fileThatCannotBeRead() {
    QTemporaryDir dir;
    // A directory at the file's path exists but cannot be read as a file.
    const QString folder = dir.filePath(u("velnor.conf"));
    QVERIFY(QDir().mkdir(folder));
    const QString user = dir.filePath(u("user.conf"));
    writeFile(user, "[catalogue]\nport = 3307\n", kOwnerOnly);
    const InstallationSettings s = loadInstallationSettings(builtIn(), {folder, user});
    QCOMPARE(s.messages.size(), 1);
    // An unreadable file gives exactly one message and a "could not be read" entry, and the next
    // file is still applied.
    QVERIFY(s.messages[0].startsWith(folder + u(": cannot be read (")));
    QCOMPARE(s.files[0], folder + u(": could not be read"));
    // The other file still counts.
    QCOMPARE(s.values.dbPort, "3307");
}

// A warning is expected only when everyone can read the file and it holds a non-empty password.
// Group read is enough to avoid it.
void TestSettingsFile::passwordFileReadableByOthers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("warned");
    QTest::newRow("password, everyone reads") << QByteArray("[catalogue]\npassword = pw\n") << int(kEveryone) << true;
    QTest::newRow("empty password, everyone reads")
        << QByteArray("[catalogue]\npassword =\n") << int(kEveryone) << false;
    QTest::newRow("password, owner only") << QByteArray("[catalogue]\npassword = pw\n") << int(kOwnerOnly) << false;
    QTest::newRow("password, owner and group") << QByteArray("[catalogue]\npassword = pw\n") << int(kGroupToo) << false;
    QTest::newRow("no password, everyone reads") << QByteArray("[catalogue]\nhost = h\n") << int(kEveryone) << false;
    // Rejected or not, the password is there to read.
    QTest::newRow("password line that is rejected")
        << QByteArray("[catalogue]\npassword = pw😀\n") << int(kEveryone) << true;
    // The second, empty line wins as the value, but the file still holds the first password, so
    // the warning stands.
    QTest::newRow("password set twice, second empty")
        << QByteArray("[catalogue]\npassword = pw\npassword =\n") << int(kEveryone) << true;
}

// The quote book's password gets the same warning, named as its own.
void TestSettingsFile::quoteBookPasswordFileReadableByOthers_data() {
    // held is the wording for the passwords the warning names; empty means no warning at all.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("held"); // empty: no warning
    QTest::newRow("book password, everyone reads")
        << QByteArray("[quotes]\npassword = pw\n") << int(kEveryone) << u("the quote book password");
    QTest::newRow("book password, owner and group")
        << QByteArray("[quotes]\npassword = pw\n") << int(kGroupToo) << QString();
    QTest::newRow("empty book password, everyone reads")
        << QByteArray("[quotes]\npassword =\n") << int(kEveryone) << QString();
    // With both passwords present, the warning names the catalogue one first and joins the two
    // with "and".
    QTest::newRow("both passwords, everyone reads")
        << QByteArray("[quotes]\npassword = pw\n[catalogue]\npassword = pw\n") << int(kEveryone)
        << u("the catalogue password and the quote book password,");
    QTest::newRow("book password that is rejected")
        << QByteArray("[quotes]\npassword = pw😀\n") << int(kEveryone) << u("the quote book password");
    QTest::newRow("book password mistyped")
        << QByteArray("[quotes]\npassword: pw\n") << int(kEveryone) << u("the quote book password");
    QTest::newRow("book password on the section's line")
        << QByteArray("[quotes] password = pw\n") << int(kEveryone) << u("the quote book password");
    // The mistyped line sits under [catalogue], so it counts as the catalogue password rather than
    // the book's.
    QTest::newRow("catalogue password mistyped after the book's section")
        << QByteArray("[quotes]\n[catalogue]\npasswd=pw\n") << int(kEveryone) << u("the catalogue password");
}

void TestSettingsFile::quoteBookPasswordFileReadableByOthers() {
    QFETCH(QByteArray, text);
    QFETCH(int, permissions);
    QFETCH(QString, held);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("velnor.conf"));
    writeFile(path, text, QFileDevice::Permissions(permissions));
    const InstallationSettings s = loadInstallationSettings(builtIn(), {path});
    QStringList warnings;
    // Only warning messages are kept, so line errors such as a rejected value do not disturb the
    // comparison.
    for (const QString& m : s.messages) {
        if (m.contains(u(": warning: ")))
            warnings << m;
    }
    if (held.isEmpty()) {
        QCOMPARE(warnings, QStringList());
    } else {
        // There must be exactly one warning, naming the path twice: once as the file, once inside
        // the chmod hint.
        QCOMPARE(warnings, QStringList{path + u(": warning: it holds ") + held +
                                       u(" and every user of this machine can read it (chmod o-r ") + path + u(")")});
    }
}

void TestSettingsFile::passwordFileReadableByOthers() {
    QFETCH(QByteArray, text);
    QFETCH(int, permissions);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("velnor.conf"));
    writeFile(path, text, QFileDevice::Permissions(permissions));
    const InstallationSettings s = loadInstallationSettings(builtIn(), {path});
    // The exact catalogue-password warning. Its presence must match warned in every row.
    const QString warning = path +
                            u(": warning: it holds the catalogue password and every user of this machine can "
                              "read it (chmod o-r ") +
                            path + u(")");
    QCOMPARE(s.messages.contains(warning), warned);
}

void TestSettingsFile::describeListsEveryValueAndItsOrigin() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("velnor.conf"));
    writeFile(path, "[catalogue]\n\nport = 3307\npassword = file_secret\n[shop]\nname = 分店\n", kOwnerOnly);
    const InstallationSettings s = loadInstallationSettings(builtIn(), {path});
    const QStringList lines = describeSettings(s);
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY(lines.contains(u("  ") + path + u(": read")));
    QVERIFY(lines.contains(u("  port = 3307    (") + path + u(":3)")));
    QVERIFY(lines.contains(u("  password = ********    (") + path + u(":4)")));
    QVERIFY(lines.contains(u("  name = 分店    (") + path + u(":6)")));
    QVERIFY(lines.contains(u("  host = db.builtin.example    (built in)")));
    // The password read from the file never appears in the listing, only asterisks.
    QVERIFY(!all.contains(u("file_secret")));
    // Every setting once, under its section.
    for (const SettingInfo& info : settingTable()) {
        const int section = lines.indexOf(u("[") + QString::fromLatin1(info.section) + u("]"));
        QVERIFY(section >= 0);
        int found = 0;
        for (const QString& line : lines)
            found +=
                line.startsWith(u("  ") + QString::fromLatin1(info.key) + u(" = ")) && lines.indexOf(line) > section;
        QVERIFY2(found >= 1, info.key);
    }
}

// xdg is the XDG_CONFIG_HOME value and user the expected user file. A relative value is ignored in
// favour of home/.config.
void TestSettingsFile::filePaths_data() {
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("user");
    QTest::newRow("XDG_CONFIG_HOME set") << u("/srv/conf") << u("/srv/conf/velnor/velnor.conf");
    QTest::newRow("XDG_CONFIG_HOME with trailing slash") << u("/srv/conf/") << u("/srv/conf/velnor/velnor.conf");
    QTest::newRow("unset") << QString() << u("/home/ann/.config/velnor/velnor.conf");
    QTest::newRow("relative: not used") << u("conf") << u("/home/ann/.config/velnor/velnor.conf");
}

void TestSettingsFile::filePaths() {
    QFETCH(QString, xdg);
    QFETCH(QString, user);
    // The machine-wide file always comes first and the user file second, so the user's values win.
    QCOMPARE(settingsFilePaths(xdg, u("/home/ann")), (QStringList{u("/etc/velnor/velnor.conf"), user}));
}

// The example the package installs names every key, and each of its values, taken in, is valid.
void TestSettingsFile::exampleFileSetsEveryKey() {
    // VELNOR_SOURCE_DIR must be defined at build time to point at the source tree holding the
    // packaging folder.
    QFile example(QStringLiteral(VELNOR_SOURCE_DIR "/packaging/velnor.conf"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QByteArray text;
    for (const QByteArray& line : example.readAll().split('\n')) {
        // Lines starting with "#" that contain "=" are uncommented, so commented-out example keys
        // are taken in; other comment lines stay as they are.
        text += (line.startsWith('#') && line.contains('=') ? line.mid(1) : line) + '\n';
    }
    const InstallationSettings s = fromText(text, u("velnor.conf"));
    QCOMPARE(s.messages, QStringList());
    for (const SettingInfo& info : settingTable()) {
        // Every key in the table must be set by the example, so none stays built in.
        QVERIFY2(!s.origin(info.setting).isBuiltIn(), info.key);
    }
}

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
