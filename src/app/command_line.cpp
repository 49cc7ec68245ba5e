/*
 * Sorts the command line before any window exists and answers the options that need none.
 * refuseWrongArguments strips the toolkit's own options, lets the parser judge the rest and exits
 * 1 on anything unknown. runsWithoutWindow then scans the raw arguments for the windowless
 * options, whose names must match those addOptions registers. runWithoutWindow answers them in a
 * fixed order: the version, else the CSV export, else the settings listing and the check. The
 * check, and the export with a shared book, end through _exit after flushing every stream, so no
 * teardown runs.
 */
#include "command_line.h"

#include "book/book_check.h"
#include "book/copy_in_step.h"
#include "book/quote_book.h"
#include "book/shared_book_check.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/installation_check.h"
#include "deployment_defaults.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <curl/curl.h>
#include <mysql.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace velnor {

namespace {

// Flushes after every line so that standard output and standard error keep their order on one
// terminal, and so that nothing is lost when the process later ends through _exit, which empties
// no buffer.
void print(std::FILE* stream, const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stream);
    std::fflush(stream);
}

QString versionText() {
    // Shows the run-time Qt version (qVersion) beside the one built against, and the loaded
    // libcurl's version as curl_version_info reports it.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return QStringLiteral("velnor %1\nQt %2 (built with %3)\nMariaDB Connector/C %4\nlibcurl %5")
        .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
             QString::fromLatin1(mysql_get_client_info()), QString::fromLatin1(curl->version));
}

} // namespace

namespace {

// The options the toolkit takes for itself once the window's application is made (QGuiApplication,
// QApplication and the X11 platform), with whether a value follows. Qt reads each with one dash or two.
struct ToolkitOption {
    const char* name;
    bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},
    {"qwindowtitle", true},    {"title", true},
    {"qwindowicon", true},     {"icon", true},
    {"display", true},         {"name", true},
    {"visual", true},          {"ncols", true},
    {"style", true},           {"stylesheet", true},
    {"session", true},         {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"cmap", false},
    {"testability", false},
};

// The arguments without the toolkit's own options: what our parser is to judge.
QStringList withoutToolkitOptions(const QStringList& arguments) {
    // The program name at index 0 is always kept; each later argument starting with a dash has one
    // or two dashes stripped and any "=value" cut off before it is matched against the table.
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        bool toolkit = false;
        if (i > 0 && argument.startsWith(u'-')) {
            QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            const qsizetype equals = name.indexOf(u'=');
            const bool valueAttached = equals >= 0;
            if (valueAttached)
                name.truncate(equals);
            for (const ToolkitOption& option : kToolkitOptions) {
                // An option without a value matches only bare: "-sync" is dropped, but "-sync=1"
                // is kept and the parser refuses it.
                if (name == QLatin1String(option.name) && (option.takesValue || !valueAttached)) {
                    toolkit = true;
                    // The value in the next argument goes too: "-platform offscreen" drops both
                    // arguments, while "--display=:1" drops only itself.
                    if (option.takesValue && !valueAttached)
                        ++i;
                    break;
                }
            }
        }
        if (!toolkit)
            kept << argument;
    }
    return kept;
}

} // namespace

// parse, not process: nothing is answered or exits here for help; only errors stop the program,
// such as an unknown option or a missing value.
void refuseWrongArguments(QCommandLineParser& parser, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(withoutToolkitOptions(arguments))) {
        print(stderr, QStringLiteral("velnor: ") + parser.errorText() + QStringLiteral(" See velnor --help."));
        std::exit(1);
    }
    refuseArguments(parser);
}

bool runsWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--check", "--settings", "--version", "-v", "--help", "-h", "-?", "--help-all"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
        // 13 is the length of "--quotes-csv=", so both "--quotes-csv FILE" and "--quotes-csv=FILE"
        // count.
        if (std::strcmp(argv[i], "--quotes-csv") == 0 || std::strncmp(argv[i], "--quotes-csv=", 13) == 0)
            return true;
    }
    return false;
}

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Velnor quotes PCs assembled to order from the shop's parts catalogue.\n\n"
                       "Settings: /etc/velnor/velnor.conf, then $XDG_CONFIG_HOME/velnor/velnor.conf\n"
                       "(~/.config/velnor/velnor.conf), which wins key by key. Without an option the\n"
                       "main window opens."));
    parser.addHelpOption();
    parser.addOption(
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                           QStringLiteral("Show Velnor's version and the Qt and client library versions.")));
    parser.addOption(QCommandLineOption(QStringLiteral("settings"),
                                        QStringLiteral("Show every setting in force and where it comes from "
                                                       "(built in, or a file and line), the password masked.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("check"),
        QStringLiteral("Check the catalogue server, the web server and a shared quote book with the settings in "
                       "force, one line per check; exit 0 when all pass, 1 otherwise.")));
    // Naming a value makes the option require one, so a bare "--quotes-csv" is refused by the
    // parser.
    parser.addOption(QCommandLineOption(
        QStringLiteral("quotes-csv"),
        QStringLiteral("Write every revision in the quote book, with its lines, to FILE as CSV (UTF-8 with a byte "
                       "order mark, for a spreadsheet), and exit."),
        QStringLiteral("FILE")));
}

// How long --quotes-csv gives the shared book to bring the local copy in step: a few servers' connect limits
// and a fetch of a large book.
constexpr int kQuotesCsvSyncLimitMs = 60'000;

QString quoteBookPath() {
    return defaultBookPath(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
}

// Unknown options are already the parser's errors; this refuses positional arguments only, naming
// the first, and exits 1.
void refuseArguments(const QCommandLineParser& parser) {
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("velnor: unexpected argument \"") + parser.positionalArguments().first() +
                          QStringLiteral("\"; see velnor --help"));
        std::exit(1);
    }
}

// The messages go to standard error before the values are returned, so lines printed afterwards by
// --settings or --check come below them.
InstallationSettings settingsInForce() {
    InstallationSettings settings = loadInstallationSettings(
        deploymentDefaults(), settingsFilePaths(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()));
    for (const QString& message : settings.messages)
        print(stderr, QStringLiteral("velnor: ") + message);
    return settings;
}

// The options combine by precedence: --version answers alone, --quotes-csv returns before
// --settings or --check is looked at, and with both of those the listing comes before the check
// lines.
int runWithoutWindow(const QCommandLineParser& parser) {
    refuseArguments(parser);
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, versionText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("quotes-csv"))) {
        QString message;
        qint64 revisions = 0;
        const QString file = parser.value(QStringLiteral("quotes-csv"));
        // A copy of a shared book is brought in step first, so that the file holds every counter's quotes.
        const InstallationSettings settings = loadInstallationSettings(
            deploymentDefaults(), settingsFilePaths(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()));
        // Read without settingsInForce, so the files' problems are printed only when a shared book
        // is used.
        const bool shared = usesSharedBook(settings.values);
        if (shared) {
            for (const QString& line : settings.messages)
                print(stderr, QStringLiteral("velnor: ") + line);
            initCatalogueLibrary();
            // The export goes on even when the copy does not come in step; the warning says when
            // it last was, if ever.
            const CopyInStep step =
                bringCopyInStep(quoteBookPath(), sharedBookSettingsOf(settings.values), kQuotesCsvSyncLimitMs);
            if (!step.inStep) {
                print(stderr,
                      QStringLiteral("velnor: the shared quote book could not be brought in step (") + step.reason +
                          QStringLiteral("); the file holds this counter's copy, ") +
                          (step.inStepAt.isValid() ? QStringLiteral("last in step at ") +
                                                         step.inStepAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                   : QStringLiteral("never in step with it")));
            }
        }
        // message can be non-empty on success too (a damaged book moved aside, or no book yet), so
        // it is printed whatever the result.
        const bool written = exportQuoteBook(quoteBookPath(), file, &message, &revisions);
        if (!message.isEmpty())
            print(stderr, QStringLiteral("velnor: ") + message);
        if (written)
            print(stdout, QStringLiteral("%1 revisions written to %2").arg(revisions).arg(file));
        if (shared) {
            // A round left behind on a wedged server may still hold its thread (see --check).
            std::fflush(nullptr);
            _exit(written ? 0 : 1);
        }
        return written ? 0 : 1;
    }
    const InstallationSettings settings = settingsInForce();
    if (parser.isSet(QStringLiteral("settings"))) {
        for (const QString& line : describeSettings(settings))
            print(stdout, line);
    }
    if (!parser.isSet(QStringLiteral("check")))
        return 0;

    initCatalogueLibrary();
    // Every reported line counts in checks and each one that did not pass in failed, across the
    // installation, the settings files, the quote book and the shared book.
    int checks = 0;
    int failed = 0;
    auto report = [&](const CheckOutcome& outcome) {
        ++checks;
        failed += outcome.passed ? 0 : 1;
        print(stdout, checkLine(outcome));
    };
    bool allPassed = checkInstallation(settings.values, report);
    // The window would start with the values in force all the same, but not with those the files meant.
    const qsizetype problems = settings.messages.size();
    // Example: two messages give "2 problems, named on standard error above", one gives "1
    // problem"; with none, the line lists the files read, joined by "; ".
    report(CheckOutcome{problems == 0, QStringLiteral("settings files"),
                        problems == 0 ? settings.files.join(QStringLiteral("; "))
                                      : QStringLiteral("%1 problem%2, named on standard error above")
                                            .arg(problems)
                                            .arg(problems == 1 ? QString() : QStringLiteral("s"))});
    allPassed = allPassed && problems == 0;
    const CheckOutcome book = checkQuoteBook(quoteBookPath());
    report(book);
    allPassed = allPassed && book.passed;
    // checkSharedBook stands first in the && so that it runs and reports its lines even after an
    // earlier check failed.
    if (usesSharedBook(settings.values))
        allPassed = checkSharedBook(settings.values, report) && allPassed;
    print(stdout, allPassed ? QStringLiteral("all %1 checks passed").arg(checks)
                            : QStringLiteral("%1 of %2 checks failed").arg(failed).arg(checks));
    // A catalogue step abandoned on a server that never answered may still hold its thread: end at once
    // rather than tear down what it might touch.
    std::fflush(nullptr);
    _exit(allPassed ? 0 : 1);
}

} // namespace velnor
