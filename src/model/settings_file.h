#pragma once

// The installation's settings files: INI text in UTF-8 laid over the built-in deployment data at start,
// machine file first, then the user's, key by key. A bad line never stops the program: it gets a message
// naming the file, the line and the key, and the value in force stays.

#include "model/deployment.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>

namespace velnor {

enum class Setting {
    CatalogueHost,
    CataloguePort,
    CatalogueAccount,
    CataloguePassword,
    WebServer,
    ShopName,
    ShopPhone,
    ShopFax,
    ShopWeb,
    ShopAddress,
    ShopDirections,
    WindowTitle,
    WindowStatus,
    QuoteMarkup,
    QuoteRoundTo,
    QuotesCounter,
    QuotesValidDays,
    QuotesStore,
    QuotesHost,
    QuotesPort,
    QuotesDatabase,
    QuotesAccount,
    QuotesPassword,
};
inline constexpr int kSettingCount = 23;

struct SettingInfo {
    Setting setting;
    const char* section;
    const char* key;
    QByteArray Deployment::*field;
};
// Every setting, in the order above (the order --settings lists them in).
const std::array<SettingInfo, kSettingCount>& settingTable();
const SettingInfo& settingInfo(Setting setting);

// Where a value in force came from: built in, or a line of a settings file.
struct SettingOrigin {
    QString file; // empty: built in
    int line = 0;
    bool isBuiltIn() const { return file.isEmpty(); }
    friend bool operator==(const SettingOrigin&, const SettingOrigin&) = default;
};

struct InstallationSettings {
    Deployment values;
    std::array<SettingOrigin, kSettingCount> origins;
    // One per problem, "FILE:LINE: [section] key: what is wrong; what stays", for standard error. Never a
    // password: a mistyped line is named by its file and line, not repeated, and a section or key is named
    // only when it is plainly a name.
    QStringList messages;
    // What became of each file looked at: "PATH: read", "PATH: not there", "PATH: could not be read".
    QStringList files;

    const SettingOrigin& origin(Setting s) const { return origins[size_t(s)]; }
};

// The built-in values, every one of them with a built-in origin.
InstallationSettings builtInSettings(const Deployment& defaults);

// Lays the text of one settings file (its bytes, UTF-8) over the values in force. `fileName` only names
// the file in origins and messages. True when the text holds a password, the catalogue's or the quote
// book's (a password line with a value, taken or not, however mistyped: "password: s3cret" too), which other
// users must not read.
bool applySettingsText(InstallationSettings& settings, const QString& fileName, QByteArrayView text);

// Reads one settings file and lays it over the values in force. A file that is not there is no problem;
// one that cannot be read gets a message, and so does one that sets a password while every user of the
// machine may read it.
void applySettingsFile(InstallationSettings& settings, const QString& path);

// The built-in values, then each file in turn: a later file wins key by key.
InstallationSettings loadInstallationSettings(const Deployment& defaults, const QStringList& paths);

// The files the program reads, in order: the machine's, then the user's ($XDG_CONFIG_HOME, which counts
// only when it is an absolute path, else ~/.config).
QStringList settingsFilePaths(const QString& xdgConfigHome, const QString& home);

// Every value in force and where it came from, the passwords masked; UTF-8 lines for standard output.
QStringList describeSettings(const InstallationSettings& settings);

} // namespace velnor
