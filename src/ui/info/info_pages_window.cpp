/*
 * Builds a fixed-size window holding a back button, three page buttons, a web view and a status
 * line, and loads into the view the page a button names. That page's address is the picture
 * server's address followed by the page's path. openInfoPages writes the first page's address into
 * the shared texts before it builds the window, because the constructor loads whatever address
 * those texts hold. From then on each page button loads its own page, and the button of the page
 * on show stays disabled. Closing the window deletes it.
 */
#include "ui/info/info_pages_window.h"

#include "model/gbk.h"
#include "ui/common/browser_engine.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QWebEngineView>

namespace velnor {

namespace {

// Addresses are kept as GBK bytes and are decoded to text before they become a URL.
QUrl toUrl(const QByteArray& address) {
    return QUrl(fromGbk(address));
}

// Each button is 100 by 30 at the top edge, and x places it, so the four buttons sit side by side
// at 0, 100, 200 and 300.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, int x) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(x, 0, 100, 30);
    return button;
}

} // namespace

// The code past the switch is reached only for a value that is none of the three pages, and the
// empty path then leaves the server's address alone.
QByteArray infoPagePath(InfoPage page) {
    switch (page) {
    case InfoPage::Notices:
        return QByteArrayLiteral("/zel_tz.htm");
    case InfoPage::Promotions:
        return QByteArrayLiteral("/zel_yh.htm");
    case InfoPage::AboutUs:
        return QByteArrayLiteral("/zel_lx.htm");
    }
    return {};
}

// This is plain concatenation, so a server address that ends in a slash gives a doubled slash,
// because every path starts with one.
QByteArray infoPageAddressOf(const QByteArray& pictureServer, InfoPage page) {
    return pictureServer + infoPagePath(page);
}

InfoPagesWindow::InfoPagesWindow(const SharedTexts& shared, const QByteArray& pictureServer, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_pictureServer(pictureServer) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(580, 450);
    move(50, 50);

    auto* body = new QWidget(this);
    setCentralWidget(body);
    m_back = makeButton(body, "返回", "返 回", 0);
    m_notices = makeButton(body, "最新通知", "最 新 通 知", 100);
    m_promotions = makeButton(body, "优惠信息", "优 惠 信 息", 200);
    m_aboutUs = makeButton(body, "关于我们", "关 于 我 们", 300);
    m_browser = new QWebEngineView(body);
    m_browser->setObjectName(QStringLiteral("超文本浏览框1"));
    m_browser->setGeometry(5, 35, 563, 357);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("状态条"));
    bar->setSizeGripEnabled(false);
    m_statusPart = new QLabel(bar);
    // The configured text as it is, even where it looks like markup.
    m_statusPart->setTextFormat(Qt::PlainText);
    bar->addWidget(m_statusPart, 1);
    setStatusBar(bar);

    // Back only closes the window, and with WA_DeleteOnClose closing also destroys it.
    connect(m_back, &QPushButton::clicked, this, &QWidget::close);
    connect(m_notices, &QPushButton::clicked, this, [this] { showInfoPage(InfoPage::Notices); });
    connect(m_promotions, &QPushButton::clicked, this, [this] { showInfoPage(InfoPage::Promotions); });
    connect(m_aboutUs, &QPushButton::clicked, this, [this] { showInfoPage(InfoPage::AboutUs); });

    m_statusPart->setText(fromGbk(shared.statusTextForInfoPages));
    // After the window's first paint: the buttons never wait for the page.
    loadAfterFirstPaint(m_browser, toUrl(shared.infoPageAddress));
    setWindowTitle(fromGbk(shared.windowTitle));
}

QPushButton* InfoPagesWindow::pageButton(InfoPage page) const {
    switch (page) {
    case InfoPage::Notices:
        return m_notices;
    case InfoPage::Promotions:
        return m_promotions;
    case InfoPage::AboutUs:
        return m_aboutUs;
    }
    return nullptr;
}

// Only the button of the page just shown is disabled, so it cannot load that page again, and every
// other page button is enabled again.
void InfoPagesWindow::markPageButton(InfoPage page) {
    for (InfoPage p : {InfoPage::Notices, InfoPage::Promotions, InfoPage::AboutUs})
        pageButton(p)->setEnabled(p != page);
}

// The address is built afresh from the server kept at construction, not from the shared texts.
void InfoPagesWindow::showInfoPage(InfoPage page) {
    loadAfterFirstPaint(m_browser, toUrl(infoPageAddressOf(m_pictureServer, page)));
    markPageButton(page);
}

// The chosen page's address goes into `shared` before the window is built, since the constructor
// loads from there, and the caller's texts keep that address afterwards. The window is
// application-modal, so other windows take no input until it closes.
InfoPagesWindow* openInfoPages(InfoPage page, SharedTexts& shared, const QByteArray& pictureServer, QWidget* parent) {
    shared.infoPageAddress = infoPageAddressOf(pictureServer, page);
    auto* window = new InfoPagesWindow(shared, pictureServer, parent);
    window->markPageButton(page);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    return window;
}

} // namespace velnor
