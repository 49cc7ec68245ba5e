#pragma once

// Checks that a counter machine reaches the shop's servers with the settings in force: the catalogue
// (connect, the platform statement, the brands and parts of each category) and the web server (the five
// pages and one picture). Needs no window.

#include "model/deployment.h"

#include <QString>

#include <functional>

namespace velnor {

struct CheckOutcome {
    bool passed = false;
    QString what;   // "catalogue connection", "page /zel_tz.htm", …
    QString detail; // what was found, or why the check failed
};

struct CheckLimits {
    // A catalogue step still running by then is abandoned on its thread and the later catalogue steps are
    // not tried. Longer than a session's own connect and read time-outs, so that their error shows first.
    int catalogueStepMs = 30000;
    // Per request to the web server; after one times out the later ones are not tried.
    int webRequestMs = 8000;
};

// Runs every check in turn on the calling thread (the catalogue steps on worker threads of their own),
// handing each outcome to `report` as soon as it is known. True when every check passed.
bool checkInstallation(const Deployment& deployment, const std::function<void(const CheckOutcome&)>& report,
                       const CheckLimits& limits = {});

// "passed: what: detail" or "FAILED: what: detail".
QString checkLine(const CheckOutcome& outcome);

// A server as a connect reaches it: host:port, an IPv6 address in brackets, or the local server's socket for an
// empty host.
QString serverName(const QByteArray& host, int32_t port);

// Every server a connect to `hostText` may try, named as serverName does, comma-separated.
QString serverNames(const QByteArray& hostText, int32_t port);

} // namespace velnor
