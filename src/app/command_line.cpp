#include "command_line.h"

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

void print(std::FILE* stream, const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stream);
    std::fflush(stream);
}

QString versionText() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return QStringLiteral("velnor %1\nQt %2 (built with %3)\nMariaDB Connector/C %4\nlibcurl %5")
        .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
             QString::fromLatin1(mysql_get_client_info()), QString::fromLatin1(curl->version));
}

} // namespace

bool runsWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--check", "--settings", "--version", "-v", "--help", "-h", "-?", "--help-all"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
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
}

void refuseArguments(const QCommandLineParser& parser) {
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("velnor: unexpected argument \"") + parser.positionalArguments().first() +
                          QStringLiteral("\"; see velnor --help"));
        std::exit(1);
    }
}

InstallationSettings settingsInForce() {
    InstallationSettings settings = loadInstallationSettings(
        deploymentDefaults(), settingsFilePaths(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()));
    for (const QString& message : settings.messages)
        print(stderr, QStringLiteral("velnor: ") + message);
    return settings;
}

int runWithoutWindow(const QCommandLineParser& parser) {
    refuseArguments(parser);
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, versionText());
        return 0;
    }
    const InstallationSettings settings = settingsInForce();
    if (parser.isSet(QStringLiteral("settings"))) {
        for (const QString& line : describeSettings(settings))
            print(stdout, line);
    }
    if (!parser.isSet(QStringLiteral("check")))
        return 0;

    initCatalogueLibrary();
    int checks = 0;
    int failed = 0;
    const auto report = [&](const CheckOutcome& outcome) {
        ++checks;
        failed += outcome.passed ? 0 : 1;
        print(stdout, checkLine(outcome));
    };
    bool allPassed = checkInstallation(settings.values, report);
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
