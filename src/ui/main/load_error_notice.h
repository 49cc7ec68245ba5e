#pragma once

// The status bar's second part: why the latest catalogue load gave no rows, in words a salesperson can act on,
// and which start-up lists are still missing, so that an empty list never passes for a catalogue without parts.
// The server, the error number and the library's own text are in the tooltip. GUI thread only.

#include "catalogue/catalogue_session.h"

#include <QByteArray>
#include <QLabel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace velnor {

// How a load ended: nothing when it went well. Posted to the GUI thread once the load's rows are in.
using LoadReport = std::function<void(const std::optional<LoadError>&)>;

// What went wrong, as far as the one at the counter can do something about it.
enum class LoadFailure {
    Unreachable, // no server at the address: the network, or the server is down
    Refused,     // the server turned the account or this machine away: the administrator
    Busy,        // the server is full or shutting down: again shortly
    NoAnswer,    // connected, then nothing, or the connection broke: again shortly, then the network
    TooSlow,     // it answered, but too slowly for the load to end within its overall limit: again later
    ServerFault, // the server answered with an error (a table missing, a bad setting): the administrator
};
LoadFailure loadFailureOf(const LoadError& error);
// One sentence: what happened and what to do. Short enough for the status bar beside the greeting.
QString loadFailureText(LoadFailure failure);

// The server (host:port, 本机 for the local server), the error number and the server's or the client library's
// message. GBK.
QByteArray loadErrorDetail(const LoadError& error);

// A label that shows as much of its text as its room allows, cut short with an ellipsis; it asks for no room
// of its own, so that a status bar never grows past its window.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class LoadErrorNotice : public ElidingLabel {
    Q_OBJECT
public:
    explicit LoadErrorNotice(QWidget* parent = nullptr);

    // Called as a load starts; its report is to run when the load has ended. A failure is shown (the latest
    // failure wins) and stays until a load started after it was shown succeeds; loads that were already
    // running, whatever their outcome, do not take it away.
    LoadReport startLoad();
    // The start-up lists that are not in (their names, in start order) out of `listCount`: named until they are,
    // whatever the failures shown.
    void setMissingLists(const QStringList& names, int listCount);
    // The failure shown, if any.
    const std::optional<LoadError>& shownError() const { return m_error; }
    // loadErrorDetail() of the failure shown; empty when none is.
    QByteArray detailBytes() const;

private:
    void finished(uint64_t ticket, const std::optional<LoadError>& error);
    void showState();

    uint64_t m_started = 0;   // tickets handed out so far
    uint64_t m_clearFrom = 0; // the first ticket whose success may hide the failure shown
    std::optional<LoadError> m_error;
    QStringList m_missing;
    int m_listCount = 0;
};

} // namespace velnor
