#pragma once

#include "model/gbk.h"

#include <QByteArray>

namespace velnor {

// The installation's own data: built-in defaults (build options), over which the settings files may lay
// their values at start. Handed by the app to the windows. All texts GBK.
struct Deployment {
    QByteArray dbHost;
    QByteArray dbAccount;
    QByteArray dbPassword;
    QByteArray dbPort;        // as the settings box shows it
    QByteArray pictureServer; // scheme and host, no trailing slash
    QByteArray shopName;
    QByteArray shopPhone;
    QByteArray shopFax;
    QByteArray shopWeb;
    QByteArray shopAddress;
    QByteArray shopDirections;      // "(...)", ASCII parentheses
    QByteArray windowTitle;         // the caption of every window
    QByteArray statusText;          // the status-bar greeting
    QByteArray quoteMarkup = "10";  // percent added to the cost by the editor's Ctrl+M
    QByteArray quoteRoundTo = "10"; // yuan the marked-up price is rounded up to
    // The quote book
    QByteArray quotesCounter;   // counter code, first part of every quote number (model/counter_code.h)
    QByteArray quotesValidDays; // days a new quote stays valid, as the settings give it
    // Where the book is: "local" (this machine's alone) or "shared" (this machine's copy of a book on a MariaDB
    // server, reached as the catalogue is: host list, port, its own database and account).
    QByteArray quotesStore;
    QByteArray quotesHost;
    QByteArray quotesPort;
    QByteArray quotesDatabase;
    QByteArray quotesAccount;
    QByteArray quotesPassword;
};

inline constexpr int kDefaultQuoteValidDays = 7;

inline QByteArray defaultWindowTitle() {
    return gbk("Velnor V1.7 网络版");
}

// The greeting ends with the shop's telephone number, so it follows the number in force.
inline QByteArray defaultStatusText(const QByteArray& shopPhone) {
    return gbk("您好：欢迎使用我们的[Velnor] 版本1.7 联系电话") + shopPhone;
}

} // namespace velnor
