#include "ui/main/load_error_notice.h"

#include "model/gbk.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The library's number for a wait that ran out (ETIMEDOUT), as it puts it after the message.
bool timedOut(const LoadError& error) {
    return error.message.endsWith("(110)");
}

} // namespace

LoadFailure loadFailureOf(const LoadError& error) {
    switch (error.code) {
    case 2001: // cannot create a socket
    case 2002: // nothing listens (or no local socket)
    case 2003:
    case 2004:
    case 2005: // unknown host
        return timedOut(error) ? LoadFailure::NoAnswer : LoadFailure::Unreachable;
    case 2006: // the server has gone away
    case 2013: // the connection was lost, or a read waited too long
    case 2055:
    case 1969: // the server's own statement time limit
        return LoadFailure::NoAnswer;
    case kLoadTimeLimitCode:
        return LoadFailure::TooSlow;
    case 1044: // no access to the database
    case 1045: // account or password refused
    case 1129: // this machine blocked after too many failed connects
    case 1130: // this machine may not connect
    case 1131:
    case 1132:
    case 1142: // no SELECT on a table
    case 1143:
    case 1227:
    case 1251: // authentication method not supported
    case 1698:
    case 1862: // password expired
    case 2049:
    case 2059: // authentication plugin missing
    case 4151: // account locked
        return LoadFailure::Refused;
    case 1040: // too many connections
    case 1053: // shutting down
    case 1203: // too many connections of the account
    case 1205: // lock wait
    case 1213:
    case 1226: // account's resource limit
        return LoadFailure::Busy;
    default:
        return LoadFailure::ServerFault;
    }
}

QString loadFailureText(LoadFailure failure) {
    switch (failure) {
    case LoadFailure::Unreachable:
        return u("连不上数据库服务器：请检查网络，或请管理员查看服务器");
    case LoadFailure::Refused:
        return u("数据库服务器拒绝了本机的登录：请告诉管理员");
    case LoadFailure::Busy:
        return u("数据库服务器正忙：请稍候再试");
    case LoadFailure::NoAnswer:
        return u("数据库服务器没有应答：请稍后再试，一直这样请检查网络");
    case LoadFailure::TooSlow:
        return u("数据库服务器太慢：一分钟没有加载完，已放弃，请稍后再试");
    case LoadFailure::ServerFault:
        break;
    }
    return u("数据库服务器出错：请告诉管理员");
}

QByteArray loadErrorDetail(const LoadError& error) {
    QByteArray where = error.host.isEmpty() ? gbk("本机") : error.host;
    if (error.host.contains(':')) {
        where = '[' + where + ']';
    }
    if (error.port != 0) {
        where += ':' + QByteArray::number(error.port);
    }
    QByteArray text = where + ' ';
    if (error.code != 0) {
        text += '[' + QByteArray::number(error.code) + "] ";
    }
    return text + error.message;
}

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

QSize ElidingLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

LoadErrorNotice::LoadErrorNotice(QWidget* parent) : ElidingLabel(parent) {
    setObjectName(QStringLiteral("状态条错误"));
    // As wide as its text when there is room: it is what the status bar has to say.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    setPalette(warning);
    hide();
}

LoadReport LoadErrorNotice::startLoad() {
    const uint64_t ticket = ++m_started;
    return [this, ticket](const std::optional<LoadError>& error) { finished(ticket, error); };
}

void LoadErrorNotice::setMissingLists(const QStringList& names, int listCount) {
    if (names != m_missing || listCount != m_listCount) {
        m_missing = names;
        m_listCount = listCount;
        showState();
    }
}

QByteArray LoadErrorNotice::detailBytes() const {
    return m_error ? loadErrorDetail(*m_error) : QByteArray();
}

void LoadErrorNotice::finished(uint64_t ticket, const std::optional<LoadError>& error) {
    if (error) {
        m_error = error;
        m_clearFrom = m_started + 1;
        showState();
    } else if (ticket >= m_clearFrom && m_error) {
        m_error.reset();
        showState();
    }
}

void LoadErrorNotice::showState() {
    QStringList parts;
    QStringList tip;
    if (m_error) {
        parts << loadFailureText(loadFailureOf(*m_error));
        tip << fromGbk(loadErrorDetail(*m_error));
    }
    if (!m_missing.isEmpty()) {
        const bool all = m_missing.size() == m_listCount;
        parts << u("未能加载：") + (all ? u("全部列表") : m_missing.join(u("、")));
        tip << u("未能加载：") + m_missing.join(u("、"));
    }
    setText(parts.join(u("　")));
    setToolTip(tip.join(u("\n")));
    setVisible(!parts.isEmpty());
    updateGeometry();
}

} // namespace velnor
