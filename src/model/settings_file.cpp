/*
 * Reads key = value settings files into an InstallationSettings that starts from the built-in
 * Deployment values. settingTable ties each Setting to its section, key and Deployment field.
 * applyText walks a text line by line, checks each value with the converter for its setting,
 * writes the converted bytes into that field and records the file and line as its origin. Every
 * rejected, repeated or misplaced line adds a message, and no message repeats a password.
 * loadInstallationSettings applies the given paths in order, so a later file wins key by key, and
 * describeSettings lists the values in force with their origins.
 */
#include "model/settings_file.h"

#include "model/counter_code.h"
#include "model/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace velnor {

namespace {

// This is 1 MiB. The size message names the limit in words, so both change together.
constexpr qint64 kLargestSettingsFile = 1 << 20;

// Must name the same sections as settingTable: a section listed here that has no rows would accept
// no keys, and each of its lines would be reported as an unknown key.
const char* const kSections[] = {"catalogue", "web", "shop", "window", "quotes"};

bool isPassword(Setting setting) {
    return setting == Setting::CataloguePassword || setting == Setting::QuotesPassword;
}

// How a warning names a password that others must not read.
QString passwordName(Setting setting) {
    // Any setting other than the quote book password gets the catalogue name. applyText relies on
    // this for password lines outside [quotes].
    return setting == Setting::QuotesPassword ? QStringLiteral("quote book password")
                                              : QStringLiteral("catalogue password");
}

// Joins the keys of one section in table order for the unknown-key message, for example "host,
// port, account, password" for catalogue.
QString keysOf(const QString& section) {
    QStringList keys;
    for (const SettingInfo& info : settingTable()) {
        if (section == QLatin1String(info.section))
            keys << QString::fromLatin1(info.key);
    }
    return keys.join(QStringLiteral(", "));
}

bool isKnownSection(const QString& name) {
    for (const char* s : kSections) {
        if (name == QLatin1String(s))
            return true;
    }
    return false;
}

// Matching is exact and case-sensitive, so "Host" under [catalogue] is reported as an unknown key.
const SettingInfo* findSetting(const QString& section, const QString& key) {
    for (const SettingInfo& info : settingTable()) {
        if (section == QLatin1String(info.section) && key == QLatin1String(info.key))
            return &info;
    }
    return nullptr;
}

// A password shows only whether it is set. Other values are decoded from GBK and put in double
// quotes.
QString shownValue(Setting setting, const QByteArray& gbkValue) {
    if (isPassword(setting))
        return gbkValue.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("********");
    return u'"' + fromGbk(gbkValue) + u'"';
}

// A file origin reads as path and line, for example "/etc/velnor/velnor.conf:12".
QString originText(const SettingOrigin& origin) {
    if (origin.isBuiltIn())
        return QStringLiteral("built in");
    return origin.file + u':' + QString::number(origin.line);
}

// What the value becomes in force, or why it cannot ("is not ...", said of the value).
struct Converted {
    QByteArray value;
    QString problem;
};

// At most five ASCII digits are allowed before toInt, so "+80", "8 0" and "123456" fail. The port
// is rewritten by QByteArray::number, so "0080" is stored as "80".
Converted convertPort(const QString& text) {
    bool digits = !text.isEmpty() && text.size() <= 5;
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    const int port = digits ? text.toInt() : 0;
    if (port < 1 || port > 65535)
        return {{}, QStringLiteral("is not a port number from 1 to 65535")};
    return {QByteArray::number(port), {}};
}

Converted convertWebServer(QString text) {
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        return {{}, QStringLiteral("is not a web server address: scheme and host, as http://www.myshop.example")};
    }
    // Every address built from it goes to the network as it stands: a host name in Chinese in its punycode
    // form (xn--…), which is what DNS knows.
    const QByteArray encoded = url.toEncoded();
    // An empty encoded form or host means the address could not be written in encoded form, and it
    // is refused rather than stored empty.
    if (encoded.isEmpty() || url.host(QUrl::FullyEncoded).isEmpty())
        return {{}, QStringLiteral("is not a web server address: its host name cannot be written for DNS")};
    return {encoded, {}};
}

// A plain decimal number (digits, at most one point) from `least` to `most`, written back plainly.
Converted convertNumber(const QString& text, double least, double most, bool whole, const QString& what) {
    bool plain = !text.isEmpty() && text.count(u'.') <= (whole ? 0 : 1) && text != QLatin1String(".");
    for (QChar c : text)
        plain = plain && ((c >= u'0' && c <= u'9') || c == u'.');
    const double value = plain ? text.toDouble(&plain) : 0;
    if (!plain || value < least || value > most)
        return {{}, QStringLiteral("is not ") + what};
    return {QByteArray::number(value, 'g', 15), {}};
}

Converted convertCounter(const QString& text) {
    const QByteArray code = text.toLatin1();
    // Only ASCII code characters get through. A character outside Latin-1 does not come back
    // unchanged from the round trip, and a Latin-1 letter such as é is not a code byte.
    if (text.size() != code.size() || !isValidCounterCode(code) || QString::fromLatin1(code) != text) {
        return {{},
                QStringLiteral("is not a counter code: 1 to 24 ASCII letters, digits, - or _, not starting or "
                               "ending with -")};
    }
    return {code, {}};
}

Converted convertValidDays(const QString& text) {
    // At most three digits, then the range 1 to 365. For example, "007" is stored as "7", while
    // "0", "366" and "1000" fail.
    bool digits = !text.isEmpty() && text.size() <= 3;
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    const int days = digits ? text.toInt() : 0;
    if (days < 1 || days > 365)
        return {{}, QStringLiteral("is not a number of days from 1 to 365")};
    return {QByteArray::number(days), {}};
}

Converted convertStore(const QString& text) {
    // The comparison is case-sensitive, so "Local" or "SHARED" is refused.
    if (text != QLatin1String("local") && text != QLatin1String("shared"))
        return {{}, QStringLiteral("is not local or shared")};
    return {text.toLatin1(), {}};
}

// A database name the statements may quote as it is: letters, digits and underscores.
Converted convertDatabase(const QString& text) {
    // An empty value fails the length check, and "my-db" fails on its dash. The value is stored as
    // it was written, since it holds only ASCII.
    bool plain = !text.isEmpty() && text.size() <= 64;
    for (QChar c : text)
        plain =
            plain && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_');
    if (!plain)
        return {{}, QStringLiteral("is not a database name: 1 to 64 letters, digits or underscores")};
    return {text.toLatin1(), {}};
}

Converted convertText(const QString& text) {
    // Encodes and decodes back: any character GBK lacks does not survive, so the text is refused
    // rather than stored with substitutes.
    const QByteArray bytes = toGbk(text);
    if (fromGbk(bytes) != text)
        return {{}, QStringLiteral("holds characters that GBK cannot hold")};
    return {bytes, {}};
}

Converted convert(Setting setting, const QString& text) {
    // Settings without a case of their own, the hosts, accounts, passwords, shop texts, window
    // title and status, are only checked for GBK.
    switch (setting) {
    case Setting::CataloguePort:
    case Setting::QuotesPort:
        return convertPort(text);
    case Setting::QuotesStore:
        return convertStore(text);
    case Setting::QuotesDatabase:
        return convertDatabase(text);
    case Setting::WebServer:
        return convertWebServer(text);
    case Setting::QuoteMarkup:
        return convertNumber(text, 0, 1000, false, QStringLiteral("a percentage from 0 to 1000, as 10 or 12.5"));
    case Setting::QuoteRoundTo:
        return convertNumber(text, 1, 10000, true, QStringLiteral("a whole number of yuan from 1 to 10000"));
    case Setting::QuotesCounter:
        return convertCounter(text);
    case Setting::QuotesValidDays:
        return convertValidDays(text);
    default:
        return convertText(text);
    }
}

// A value in double quotes keeps the spaces at its ends; the quotes are not part of it.
QString unquoted(const QString& value) {
    // A lone '"' or '"abc' with no closing quote is kept as written, quotes included. '"  x  "'
    // gives "  x  " with its spaces.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

// Messages repeat a section or key name only when it is plainly a name: a mistyped line may hold a password
// anywhere ("password: s3cret", "password s3cret = x"), and no message may ever show one.
bool isPlainName(const QString& text) {
    // Only ASCII names of up to 32 characters that start with a letter pass. "password: s3cret"
    // fails on its colon and space, so the message uses the fallback wording.
    if (text.isEmpty() || text.size() > 32 || !text[0].isLetter() || text[0].unicode() > 0x7f)
        return false;
    for (QChar c : text) {
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

QString shownName(const QString& name, const QString& otherwise) {
    return isPlainName(name) ? name : otherwise;
}

// The leading word of a line, after a "[...]" written in front of it: the key the line was meant to set,
// however it is written.
QString leadingWord(const QString& line, QString* rest) {
    // A "[" with no "]" loses only the bracket. The word is the run of ASCII letters and
    // underscores, so "[quotes] passwd=x" gives "passwd" with rest "=x", and a digit ends the
    // word.
    QString text = line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        text = close < 0 ? text.mid(1) : text.mid(close + 1);
    }
    text = text.trimmed();
    qsizetype end = 0;
    while (end < text.size() && text[end].unicode() < 0x80 && (text[end].isLetter() || text[end] == u'_'))
        ++end;
    if (rest != nullptr)
        *rest = text.mid(end);
    return text.left(end);
}

// A line that sets, or was meant to set, a password with a value, however mistyped: "password: s3cret",
// "password s3cret", "Password = s3cret", "passwd=s3cret", in any section.
bool setsAPassword(const QString& line) {
    QString rest;
    // Lower-cases the word, then matches any word starting with "pass" or exactly "pwd". Spaces,
    // colons and equals signs are skipped before the value, so "password =" and 'password ""' set
    // nothing.
    const QString word = leadingWord(line, &rest).toLower();
    if (!word.startsWith(QLatin1String("pass")) && word != QLatin1String("pwd"))
        return false;
    qsizetype start = 0;
    while (start < rest.size() && (rest[start].isSpace() || rest[start] == u':' || rest[start] == u'='))
        ++start;
    return !unquoted(rest.mid(start).trimmed()).isEmpty();
}

// The section a password line belongs to: the one written in front of it on the same line, else the one it
// stands in (lower case).
QString passwordSectionOf(const QString& line, const QString& section) {
    // Since the result is lower-cased and compared with "quotes", "[Quotes] password=x" standing
    // inside [catalogue] still counts as the quote book password.
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        if (close > 0)
            return line.mid(1, close - 1).trimmed().toLower();
    }
    return section.toLower();
}

// The known key a mistyped line starts with, for a hint; empty when it starts with none.
QString knownKeyOf(const QString& line) {
    // Compares the word with every key of every section, so "host foo" under [shop] still gets the
    // hint for host.
    const QString word = leadingWord(line, nullptr);
    for (const SettingInfo& info : settingTable()) {
        if (word == QLatin1String(info.key))
            return word;
    }
    return {};
}

} // namespace

// Rows must stay in the enum's order, since settingInfo and the origins array index by the Setting
// value. Rows of one section must also stay together, because describeSettings prints a heading
// each time the section changes.
const std::array<SettingInfo, kSettingCount>& settingTable() {
    static const std::array<SettingInfo, kSettingCount> table{{
        {Setting::CatalogueHost, "catalogue", "host", &Deployment::dbHost},
        {Setting::CataloguePort, "catalogue", "port", &Deployment::dbPort},
        {Setting::CatalogueAccount, "catalogue", "account", &Deployment::dbAccount},
        {Setting::CataloguePassword, "catalogue", "password", &Deployment::dbPassword},
        {Setting::WebServer, "web", "server", &Deployment::pictureServer},
        {Setting::ShopName, "shop", "name", &Deployment::shopName},
        {Setting::ShopPhone, "shop", "phone", &Deployment::shopPhone},
        {Setting::ShopFax, "shop", "fax", &Deployment::shopFax},
        {Setting::ShopWeb, "shop", "web", &Deployment::shopWeb},
        {Setting::ShopAddress, "shop", "address", &Deployment::shopAddress},
        {Setting::ShopDirections, "shop", "directions", &Deployment::shopDirections},
        {Setting::WindowTitle, "window", "title", &Deployment::windowTitle},
        {Setting::WindowStatus, "window", "status", &Deployment::statusText},
        {Setting::QuoteMarkup, "quotes", "markup", &Deployment::quoteMarkup},
        {Setting::QuoteRoundTo, "quotes", "round_to", &Deployment::quoteRoundTo},
        {Setting::QuotesCounter, "quotes", "counter", &Deployment::quotesCounter},
        {Setting::QuotesValidDays, "quotes", "valid_days", &Deployment::quotesValidDays},
        {Setting::QuotesStore, "quotes", "store", &Deployment::quotesStore},
        {Setting::QuotesHost, "quotes", "host", &Deployment::quotesHost},
        {Setting::QuotesPort, "quotes", "port", &Deployment::quotesPort},
        {Setting::QuotesDatabase, "quotes", "database", &Deployment::quotesDatabase},
        {Setting::QuotesAccount, "quotes", "account", &Deployment::quotesAccount},
        {Setting::QuotesPassword, "quotes", "password", &Deployment::quotesPassword},
    }};
    return table;
}

const SettingInfo& settingInfo(Setting setting) {
    return settingTable()[size_t(setting)];
}

// Only the values come from the defaults. The origins, file list and messages keep the values
// InstallationSettings starts with.
InstallationSettings builtInSettings(const Deployment& defaults) {
    InstallationSettings settings;
    settings.values = defaults;
    return settings;
}

namespace {

// As applySettingsText; the names of the passwords the text holds.
QStringList applyText(InstallationSettings& settings, const QString& fileName, QByteArrayView text) {
    QStringList passwords;
    // A UTF-8 byte order mark is skipped, so it is not read as part of the first line's key or
    // section.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // Holds, per setting, the line of this text that last set it, or 0 for none. It is local to
    // one text, so a later file setting the same key again gets no repeat message.
    std::array<int, kSettingCount> setAt{};
    QString section;
    bool beforeFirstSection = true;
    bool sectionKnown = false;
    int lineNumber = 0;
    qsizetype start = 0;
    // The "<=" makes the text after the last newline a line even when it is empty. A text ending
    // in a newline therefore ends with one empty line, which is skipped.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView raw = text.sliced(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A new decoder per line lets hasError speak of this line alone. A line that is not UTF-8
        // is still parsed and is refused only when it reaches a known key.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString line = QString(decoder.decode(raw)).trimmed();
        const bool notUtf8 = decoder.hasError();
        const QString at = fileName + u':' + QString::number(lineNumber) + QStringLiteral(": ");
        // Comment lines start with # or ; after trimming. A # later in a line is part of the
        // value.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        // Taken or not, a password written in the file is there for anyone who may read the file.
        if (setsAPassword(line)) {
            // A password line outside [quotes], in an unknown section or before any section is
            // named as the catalogue password. Each name is listed once.
            const QString name =
                passwordName(passwordSectionOf(line, section) == QLatin1String("quotes") ? Setting::QuotesPassword
                                                                                         : Setting::CataloguePassword);
            if (!passwords.contains(name))
                passwords << name;
        }

        // Any line starting with "[" ends the current section, even a broken one, so keys after a
        // bad section line are dropped rather than added to the section before it.
        if (line.startsWith(u'[')) {
            beforeFirstSection = false;
            sectionKnown = false;
            // "[quotes" with no closing bracket and "[ ]" both leave the section empty.
            section = line.endsWith(u']') ? line.mid(1, line.size() - 2).trimmed() : QString();
            if (section.isEmpty()) {
                settings.messages << at + QStringLiteral("the line starts with \"[\" but is not a [section] line; "
                                                         "the keys after it are ignored");
            } else if (!isKnownSection(section)) {
                settings.messages << at + u'[' + shownName(section, QStringLiteral("…")) + u']' +
                                         QStringLiteral(": unknown section, its keys are ignored (sections: "
                                                        "catalogue, web, shop, window, quotes)");
            } else {
                sectionKnown = true;
            }
            continue;
        }

        // The key is everything before the first "=", so a value may itself contain "=".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            // The key is named back only when it is a known key. Any other text typed on the line
            // never reaches the message.
            const QString known = knownKeyOf(line);
            settings.messages << at + (known.isEmpty()
                                           ? QStringLiteral("the line is neither [section] nor key = value; ignored")
                                           : known +
                                                 QStringLiteral(": no \"=\" after the key; the line is ignored "
                                                                "(write ") +
                                                 known + QStringLiteral(" = value)"));
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unquoted(line.mid(equals + 1).trimmed());
        // Keys before any section line are reported even if they would be valid in some section.
        if (beforeFirstSection) {
            settings.messages << at + shownName(key, QStringLiteral("a key")) +
                                     QStringLiteral(": set before the first [section]; ignored");
            continue;
        }
        if (!sectionKnown)
            continue; // the section line has had its message
        // The section is shown as written, since it already matched a known name.
        const QString name =
            u'[' + section + QStringLiteral("] ") + shownName(key, QStringLiteral("a key")) + QStringLiteral(": ");
        const SettingInfo* info = findSetting(section, key);
        if (info == nullptr) {
            settings.messages << at + name + QStringLiteral("unknown key, ignored (keys of [") + section +
                                     QStringLiteral("]: ") + keysOf(section) + u')';
            continue;
        }
        const size_t index = size_t(info->setting);
        // A pointer to member picks the Deployment field the row names, and writing through this
        // reference changes settings.values itself.
        QByteArray& field = settings.values.*(info->field);
        // Built before the field changes, so it names the value and origin in force from earlier
        // lines or files.
        const QString stays = QStringLiteral("; the value stays ") + shownValue(info->setting, field) +
                              QStringLiteral(" (") + originText(settings.origins[index]) + u')';
        if (notUtf8) {
            settings.messages << at + name + QStringLiteral("the line is not UTF-8 text") + stays;
            continue;
        }
        const Converted converted = convert(info->setting, value);
        if (!converted.problem.isEmpty()) {
            // A refused password is never quoted back; any other refused value is.
            const QString what = isPassword(info->setting) ? QStringLiteral("the password") : u'"' + value + u'"';
            settings.messages << at + name + what + u' ' + converted.problem + stays;
            continue;
        }
        // Only a converted value counts as set, so a refused line neither marks setAt nor hides an
        // earlier good line.
        if (setAt[index] != 0) {
            settings.messages << at + name + QStringLiteral("set again; this line wins over line ") +
                                     QString::number(setAt[index]);
        }
        setAt[index] = lineNumber;
        field = converted.value;
        settings.origins[index] = SettingOrigin{fileName, lineNumber};
        // Rebuilds the greeting with the new phone while the status is still built in. A later
        // phone line rebuilds it again, and a status line from a file stops the rebuilding.
        if (info->setting == Setting::ShopPhone && settings.origin(Setting::WindowStatus).isBuiltIn())
            settings.values.statusText = defaultStatusText(field);
    }
    return passwords;
}

} // namespace

// True when the text holds a password line, taken or not, in any section. Unlike
// applySettingsFile, it checks no file permission.
bool applySettingsText(InstallationSettings& settings, const QString& fileName, QByteArrayView text) {
    return !applyText(settings, fileName, text).isEmpty();
}

// Each path is listed in settings.files with its outcome. A missing file adds no message, while a
// file that exists but cannot be read adds one and none of its lines are applied.
void applySettingsFile(InstallationSettings& settings, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        settings.files << path + QStringLiteral(": not there");
        return;
    }
    QFile file(path);
    QString problem;
    QByteArray text;
    if (info.isDir()) {
        problem = QStringLiteral("is a folder");
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        // Reading one byte past the limit tells an oversized file apart from one exactly at the
        // limit, without reading all of it.
        text = file.read(kLargestSettingsFile + 1);
        if (text.size() > kLargestSettingsFile)
            problem = QStringLiteral("is larger than 1 MiB");
        else if (file.error() != QFileDevice::NoError)
            problem = file.errorString();
    }
    if (!problem.isEmpty()) {
        settings.files << path + QStringLiteral(": could not be read");
        settings.messages << path + QStringLiteral(": cannot be read (") + problem +
                                 QStringLiteral("); none of its values are used");
        return;
    }
    settings.files << path + QStringLiteral(": read");
    QStringList passwords = applyText(settings, path, text);
    // Warns only when the file grants read permission to others. Passwords on refused lines or in
    // unknown sections count as well.
    if (!passwords.isEmpty() && (file.permissions() & QFileDevice::ReadOther)) {
        // With both names, the message reads "the catalogue password and the quote book
        // password,".
        passwords.sort(); // the catalogue's first
        const QString held = QStringLiteral("the ") + passwords.join(QStringLiteral(" and the ")) +
                             (passwords.size() > 1 ? QStringLiteral(",") : QString());
        settings.messages << path + QStringLiteral(": warning: it holds ") + held +
                                 QStringLiteral(" and every user of this machine can read it (chmod o-r ") + path +
                                 u')';
    }
}

// Paths are applied in the given order, each over the result of the ones before it.
InstallationSettings loadInstallationSettings(const Deployment& defaults, const QStringList& paths) {
    InstallationSettings settings = builtInSettings(defaults);
    for (const QString& path : paths)
        applySettingsFile(settings, path);
    return settings;
}

// A relative or empty XDG config home falls back to home + "/.config": with "" and "/home/a" the
// user file is "/home/a/.config/velnor/velnor.conf". The system file comes first, so the user's
// file wins.
QStringList settingsFilePaths(const QString& xdgConfigHome, const QString& home) {
    const QString configHome = QDir::isAbsolutePath(xdgConfigHome) ? xdgConfigHome : home + QStringLiteral("/.config");
    return {QStringLiteral("/etc/velnor/velnor.conf"),
            QDir::cleanPath(configHome + QStringLiteral("/velnor/velnor.conf"))};
}

// Walks the table in order, printing a [section] heading whenever the section changes. Passwords
// are masked, and other values are decoded from GBK without quotes.
QStringList describeSettings(const InstallationSettings& settings) {
    QStringList lines;
    lines << QStringLiteral("Settings files (a later one wins key by key):");
    for (const QString& file : settings.files)
        lines << QStringLiteral("  ") + file;
    QString section;
    for (const SettingInfo& info : settingTable()) {
        if (section != QLatin1String(info.section)) {
            section = QString::fromLatin1(info.section);
            lines << u'[' + section + u']';
        }
        const SettingOrigin& origin = settings.origin(info.setting);
        QString from = originText(origin);
        // A built-in greeting that ends with a phone from a file also shows where that phone came
        // from.
        if (info.setting == Setting::WindowStatus && origin.isBuiltIn() &&
            !settings.origin(Setting::ShopPhone).isBuiltIn()) {
            from +=
                QStringLiteral(", ending with the [shop] phone of ") + originText(settings.origin(Setting::ShopPhone));
        }
        const QByteArray& value = settings.values.*(info.field);
        const QString shown = isPassword(info.setting) ? shownValue(info.setting, value) : fromGbk(value);
        lines << QStringLiteral("  ") + QString::fromLatin1(info.key) + QStringLiteral(" = ") + shown +
                     QStringLiteral("    (") + from + u')';
    }
    return lines;
}

} // namespace velnor
