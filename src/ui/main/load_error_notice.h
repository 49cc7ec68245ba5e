#pragma once

// The status bar's second part: why the latest catalogue load gave no rows, so that an empty list never
// passes for a catalogue without parts. GUI thread only.

#include "catalogue/catalogue_session.h"

#include <QByteArray>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <optional>

namespace velnor {

// How a load ended: nothing when it went well. Posted to the GUI thread once the load's rows are in.
using LoadReport = std::function<void(const std::optional<LoadError>&)>;

// "数据加载失败：" with the server (host:port, 本机 for the local server), the error number and the server's or
// the client library's message. GBK.
QByteArray loadErrorText(const LoadError& error);

class LoadErrorNotice : public QLabel {
    Q_OBJECT
public:
    explicit LoadErrorNotice(QWidget* parent = nullptr);

    // Called as a load starts; its report is to run when the load has ended. A failure is shown (the latest
    // failure wins) and stays until a load started after it was shown succeeds; loads that were already
    // running, whatever their outcome, do not take it away.
    LoadReport startLoad();
    QByteArray shownBytes() const { return m_bytes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finished(uint64_t ticket, const std::optional<LoadError>& error);

    uint64_t m_started = 0;   // tickets handed out so far
    uint64_t m_clearFrom = 0; // the first ticket whose success may hide the failure shown
    QByteArray m_bytes;
};

} // namespace velnor
