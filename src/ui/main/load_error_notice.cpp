#include "ui/main/load_error_notice.h"

#include "model/gbk.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace velnor {

QByteArray loadErrorText(const LoadError& error) {
    QByteArray where = error.host.isEmpty() ? gbk("本机") : error.host;
    if (error.host.contains(':')) {
        where = '[' + where + ']';
    }
    if (error.port != 0) {
        where += ':' + QByteArray::number(error.port);
    }
    QByteArray text = gbk("数据加载失败：") + where + ' ';
    if (error.code != 0) {
        text += '[' + QByteArray::number(error.code) + "] ";
    }
    return text + error.message;
}

LoadErrorNotice::LoadErrorNotice(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("状态条错误"));
    setTextFormat(Qt::PlainText);
    // Takes what room part 0 leaves and cuts the message short there; the tooltip has all of it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    setPalette(warning);
    hide();
}

LoadReport LoadErrorNotice::startLoad() {
    const uint64_t ticket = ++m_started;
    return [this, ticket](const std::optional<LoadError>& error) { finished(ticket, error); };
}

void LoadErrorNotice::finished(uint64_t ticket, const std::optional<LoadError>& error) {
    if (error) {
        m_bytes = loadErrorText(*error);
        const QString text = fromGbk(m_bytes);
        setText(text);
        setToolTip(text);
        m_clearFrom = m_started + 1;
        show();
    } else if (ticket >= m_clearFrom && !m_bytes.isEmpty()) {
        m_bytes.clear();
        clear();
        setToolTip(QString());
        hide();
    }
}

void LoadErrorNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace velnor
