#include "ui/main/main_window.h"

#include "model/amount.h"
#include "model/gbk.h"
#include "quote/quote_marks.h"
#include "ui/common/browser_engine.h"
#include "ui/common/button_shortcut.h"
#include "ui/common/gbk_label.h"
#include "ui/common/value_mark.h"
#include "ui/info/info_pages_window.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/load_error_notice.h"
#include "ui/main/main_window_keys.h"
#include "ui/main/picture_fetcher.h"
#include "ui/main/quick_find.h"
#include "ui/main/quote_book_link.h"
#include "ui/main/quote_opener.h"
#include "ui/main/startup_lists.h"
#include "ui/main/total_notes.h"
#include "ui/quote/open_quote_editor.h"
#include "ui/quote/quote_editor_window.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <malloc.h>

static void initMainWindowResources() {
    Q_INIT_RESOURCE(main_window);
}

namespace velnor {

namespace {

constexpr int kPlatformPage = 0;
constexpr int kBoardPage = 1;
constexpr int kCpuPage = 2;
constexpr int kSystemInfoPage = 13;
// How long after the first paint the shop's page waits at most for the start-up lists.
constexpr int kBrowserWaitForListsMs = 1000;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A tab page whose controls are placed, as in the form, relative to the tab control rather than to the
// page, whatever room the tab strip takes. Pages that are never shown get no move or resize events, so
// the page follows the tab control's page area instead (call attach() once the page is in the tab control).
class FormPage : public QWidget {
public:
    explicit FormPage(QTabWidget* tabs) : m_tabs(tabs) {}

    template <typename W> W* place(W* child, int x, int y, int w, int h) {
        child->setParent(this);
        m_placed.append({child, QRect(x, y, w, h)});
        child->setGeometry(QRect(x, y, w, h).translated(-offset()));
        return child;
    }

    void attach() {
        parentWidget()->installEventFilter(this);
        relayout();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            relayout();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPoint offset() const {
        QWidget* area = parentWidget();
        if (area == nullptr || !m_tabs->isAncestorOf(area)) {
            return QPoint(2, 24);
        }
        return area->mapTo(m_tabs, area->contentsRect().topLeft());
    }
    void relayout() {
        const QPoint shift = offset();
        for (const auto& [child, rect] : m_placed) {
            child->setGeometry(rect.translated(-shift));
        }
    }

    QTabWidget* m_tabs;
    QList<QPair<QWidget*, QRect>> m_placed;
};

QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Catalogue texts may look like markup; they are shown as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* editBox(const QString& name, const QByteArray& text) {
    auto* box = new QLineEdit(fromGbk(text));
    box->setObjectName(name);
    return box;
}

QList<ChoiceListView::Column> modelColumns(ComponentCategory category) {
    QList<ChoiceListView::Column> columns{{"价 格", 55}, {"型    号", 320}, {"保 修", 55}, {"图片", 0}};
    if (category == ComponentCategory::Zb) {
        columns << ChoiceListView::Column{"主板集显", 0} << ChoiceListView::Column{"显卡接口", 0};
    } else if (category == ComponentCategory::Cpu) {
        columns << ChoiceListView::Column{"cpu集显", 0};
    }
    return columns;
}

int brandListWidth(ComponentCategory category) {
    switch (category) {
    case ComponentCategory::Yp:
    case ComponentCategory::Nc:
    case ComponentCategory::Gq:
    case ComponentCategory::Cpu:
        return 120;
    default:
        return 103;
    }
}

} // namespace

MainWindow::MainWindow(const Deployment& deployment, SelectionState& selection, SharedTexts& shared, QWidget* parent,
                       std::shared_ptr<LoadingFlags> flags)
    : QWidget(parent), m_deployment(deployment), m_selection(selection), m_shared(shared),
      m_flags(flags ? std::move(flags) : std::make_shared<LoadingFlags>()),
      m_poster(std::make_shared<GuiPoster>(this)) {
    initMainWindowResources();
    buildForm();
    // The keyboard starts where the first choice is made. Left to itself the toolkit would put it on the tab
    // strip, which shows no mark of it.
    m_platforms->setFocus(Qt::OtherFocusReason);
    installMainWindowKeys(this, m_tabs);
    m_pictures = new PictureFetcher(m_deployment.pictureServer, m_poster, this);
    std::vector<StartupLists::List> startupLists{{m_platforms, std::nullopt, u("平台")}};
    for (ComponentCategory category : startupBrandOrder()) {
        startupLists.push_back({controls(category).brands, category, u(categoryInfo(category).tabText) + u("品牌")});
    }
    m_startupLists = new StartupLists(
        std::move(startupLists), [this] { return connectionSettings(); }, m_poster, m_loadErrors, this);
    auto* quickFind = new QuickFind(this, m_tabs, m_poster, [this] { return connectionSettings(); });
    // A search that fails says so where every failed load does; one that works tells that the catalogue answers.
    quickFind->setReportStart([this] { return m_startupLists->startReport(); });
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WindowShortcut);
    connect(reload, &QShortcut::activated, this, &MainWindow::loadPageAgain);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, quickFind,
            &QuickFind::open);
    startUp();
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(u("超文本浏览框2"));
    m_browser->setGeometry(438, 232, 345, 300);
    // The browser engine takes a good part of a second to start and holds the GUI thread meanwhile. A web view
    // starts it when first shown, so the pane stays hidden (it shows nothing before its page anyway) until
    // the window has been painted and the start-up lists are filled, or at most a second longer should the
    // catalogue be slow: the notice hides when the lists are filled, not when the engine is ready.
    m_browser->hide();
    afterFirstPaint(this, [this] {
        m_painted = true;
        if (m_bookLink != nullptr) {
            m_bookLink->start();
        }
        if (m_listsFilled) {
            startBrowser();
        } else {
            QTimer::singleShot(kBrowserWaitForListsMs, this, &MainWindow::startBrowser);
        }
    });
}

MainWindow::~MainWindow() {
    // Loaders may still be running; from here on their results are dropped.
    m_poster->detach();
}

void MainWindow::buildForm() {
    setObjectName(u("MainWindow"));
    QFont font(u("Noto Sans CJK SC"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(800, 590);
    // A form's position is that of its frame, as move() places a window; setGeometry() would place the client
    // area there and leave the frame above and left of it.
    move(50, 50);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u("光驱选择夹"));
    m_tabs->setGeometry(5, 5, 780, 222);
    m_tabs->setUsesScrollButtons(true);

    auto* platformPage = new FormPage(m_tabs);
    buildPlatformPage(platformPage);
    m_tabs->addTab(platformPage, u("平台选择"));
    platformPage->attach();
    for (ComponentCategory category : tabOrder()) {
        auto* page = new FormPage(m_tabs);
        buildCategoryPage(page, category);
        m_tabs->addTab(page, u(categoryInfo(category).tabText));
        page->attach();
    }
    auto* systemPage = new FormPage(m_tabs);
    buildSystemInfoPage(systemPage);
    m_tabs->addTab(systemPage, u("系统信息"));
    systemPage->attach();
    m_tabs->setTabVisible(kSystemInfoPage, false);
    // Hidden is not enough: Ctrl+Tab and the arrow keys on the tab strip page through hidden tabs too,
    // and this one shows the catalogue's account and password. They skip disabled tabs.
    m_tabs->setTabEnabled(kSystemInfoPage, false);
    m_tabs->setTabEnabled(kBoardPage, false);
    m_tabs->setTabEnabled(kCpuPage, false);
    m_tabs->setCurrentIndex(kPlatformPage);

    buildSummary();
    buildButtons();

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(u("状态条"));
    m_statusBar->setSizeGripEnabled(false);
    // The greeting is a permanent label: a temporary message would give way to any status tip. It gives its room to
    // the notice beside it and is cut short there; its tooltip has all of it.
    m_statusText = new ElidingLabel(m_statusBar);
    m_statusText->setObjectName(u("状态条文字"));
    m_statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusBar->addWidget(m_statusText, 1);
    // Beside the greeting, shown only while a catalogue load has failed or a start-up list is missing.
    m_loadErrors = new LoadErrorNotice(m_statusBar);
    m_statusBar->addWidget(m_loadErrors, 0);
    // The quote book's word (saved, opened, a working quote to take back, a problem with its file).
    m_bookNotice = new ElidingLabel(m_statusBar);
    m_bookNotice->setObjectName(u("报价簿状态"));
    m_bookNotice->hide();
    m_statusBar->addWidget(m_bookNotice, 1);
    // A shared quote book's state, kept apart from the notices so that neither hides the other: what waits to
    // be sent and why, and how old this counter's copy is. Empty, and hidden, while the copy is in step.
    m_bookSync = new ElidingLabel(m_statusBar);
    m_bookSync->setObjectName(u("报价簿同步"));
    m_bookSync->hide();
    m_statusBar->addWidget(m_bookSync, 1);
    // Docked along the foot of the window.
    m_statusBar->setGeometry(0, 568, 800, 22);
}

void MainWindow::buildPlatformPage(QWidget* widget) {
    auto* page = static_cast<FormPage*>(widget);
    m_platforms = page->place(new ChoiceListView(u("平台列表框"), {{"请选择平台", 170}, {"说明", 0}}), 4, 27, 170, 175);
    m_platformNote = page->place(new QPlainTextEdit, 174, 27, 260, 175);
    m_platformNote->setObjectName(u("平台说明框"));
    // Drawn over the empty description box as a prompt; a platform's description takes its place.
    m_platformPrompt = page->place(plainLabel(u("透明标签8"), u("请选择CPU平台："), nullptr), 299, 42, 110, 25);
    m_platformPrompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_platformPrompt->raise();
    m_loadingNotice = page->place(plainLabel(u("数据加载"), u("数据加载中..."), nullptr), 451, 37, 312, 48);
    QFont big = font();
    big.setPixelSize(48);
    m_loadingNotice->setFont(big);
    page->place(plainLabel(u("说明"), u("注明：需要先挑选CPU平台之后，主板跟CPU选项页才可以挑选。"), nullptr), 4, 205,
                400, 15);
    QLabel* logo = page->place(plainLabel(u("标签20"), QString(), nullptr), 588, 111, 177, 55);
    logo->setPixmap(QPixmap(u(":/velnor_main/logo.png")));
    // Three lines in 40 pixels: tighter than the font's own line spacing.
    const QString shop = fromGbk(m_deployment.shopName).toHtmlEscaped() + u("<br>电话") +
                         fromGbk(m_deployment.shopPhone).toHtmlEscaped() + u("<br>传真") +
                         fromGbk(m_deployment.shopFax).toHtmlEscaped();
    QLabel* shopLabel = page->place(plainLabel(u("透明标签1"), QString(), nullptr), 589, 175, 170, 40);
    shopLabel->setTextFormat(Qt::RichText);
    shopLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shopLabel->setText(u("<div style=\"line-height:72%\">") + shop + u("</div>"));

    connect(m_platforms, &ChoiceListView::choiceMade, this, &MainWindow::choosePlatform);
}

void MainWindow::buildCategoryPage(QWidget* widget, ComponentCategory category) {
    auto* page = static_cast<FormPage*>(widget);
    const CategoryInfo& info = categoryInfo(category);
    CategoryControls& c = controls(category);
    const QString brandName = category == ComponentCategory::Cpu ? u("超级列表框1") : u(info.brandList);
    c.brands = page->place(new ChoiceListView(brandName, {{"品牌选择", brandListWidth(category)}}), 4, 27, 120, 175);
    c.models = page->place(new ChoiceListView(u(info.modelList), modelColumns(category)), 124, 27, 450, 175);
    c.models->setEmptyText(u("暂无型号"));
    // Space and Enter on the chosen model choose it again, as a click on it does: a part taken out of the quote
    // comes back.
    c.models->setKeysChooseAgain(true);
    connect(c.models, &ChoiceListView::removeRequested, this, [this, category] { removePart(category); });
    c.picture = page->place(plainLabel(u(info.pictureLabel), QString(), nullptr), 581, 27, 190, 190);
    c.picture->setAlignment(Qt::AlignCenter);

    if (category == ComponentCategory::Zb) {
        m_boardHint = page->place(plainLabel(u("主板标签1"), QString(), nullptr), 2, 205, 570, 15);
        connect(c.brands, &ChoiceListView::choiceMade, this, &MainWindow::chooseBoardBrand);
    } else if (category == ComponentCategory::Cpu) {
        m_cpuHint = page->place(plainLabel(u("CPU标签"), QString(), nullptr), 2, 205, 570, 15);
    } else {
        connect(c.brands, &ChoiceListView::choiceMade, this, [this, category] { chooseBrand(category); });
    }
    connect(c.models, &ChoiceListView::choiceMade, this, [this, category] { chooseModel(category); });
}

void MainWindow::buildSystemInfoPage(QWidget* widget) {
    auto* page = static_cast<FormPage*>(widget);
    const Deployment& d = m_deployment;
    page->place(plainLabel(u("标签14"), u("状态条信息"), nullptr), 11, 40, 65, 20);
    m_statusTextBox = page->place(editBox(u("状态条信息框"), d.statusText), 90, 40, 632, 20);
    page->place(plainLabel(u("标签15"), u("服务器地址"), nullptr), 11, 70, 65, 20);
    m_hostBox = page->place(editBox(u("服务器地址框"), d.dbHost), 90, 70, 160, 20);
    page->place(plainLabel(u("标签16"), u("服务器用户"), nullptr), 11, 100, 65, 20);
    m_accountBox = page->place(editBox(u("服务器帐号框"), d.dbAccount), 90, 100, 160, 20);
    page->place(plainLabel(u("标签17"), u("服务器密码"), nullptr), 11, 130, 65, 20);
    m_passwordBox = page->place(editBox(u("服务器密码框"), d.dbPassword), 90, 130, 160, 20);
    page->place(plainLabel(u("标签18"), u("服务器端口"), nullptr), 11, 160, 65, 20);
    m_portBox = page->place(editBox(u("服务器端口框"), d.dbPort), 90, 160, 160, 20);
    page->place(plainLabel(u("软件标题"), u("软件标题"), nullptr), 11, 190, 65, 20);
    m_titleBox = page->place(editBox(u("软件标题框"), d.windowTitle), 90, 190, 160, 20);
    page->place(plainLabel(u("标签19"), u("服务器说明"), nullptr), 371, 75, 65, 20);
    auto* note = page->place(new QPlainTextEdit, 448, 75, 296, 128);
    note->setObjectName(u("编辑框5"));
    note->setPlainText(u("使用MYSQL数据库。默认端口3306改为1433\n\n服务器绑定域名") + fromGbk(d.dbHost) +
                       u("\n\n用户名权限只设置为select"));
}

void MainWindow::buildSummary() {
    plainLabel(u("分类b"), u("分类"), this)->setGeometry(5, 232, 50, 20);
    plainLabel(u("型号b"), u("型号"), this)->setGeometry(54, 232, 300, 20);
    plainLabel(u("价格b"), u("价格"), this)->setGeometry(353, 232, 40, 20);
    plainLabel(u("保修b"), u("保修"), this)->setGeometry(392, 232, 40, 20);
    int k = 0;
    for (ComponentCategory category : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(category);
        CategoryControls& c = controls(category);
        const int y = 252 + 19 * k++;
        plainLabel(QString(), u(info.summaryLabel), this)->setGeometry(5, y, 50, 20);
        c.model = plainLabel(u(info.modelLabel), QString(), this);
        c.model->setGeometry(54, y, 300, 20);
        c.price = plainLabel(u(info.priceLabel), QString(), this);
        c.price->setGeometry(353, y, 40, 20);
        c.warranty = plainLabel(u(info.warrantyLabel), QString(), this);
        c.warranty->setGeometry(392, y, 40, 20);
    }
    plainLabel(u("标签b13"), u("金 额"), this)->setGeometry(5, 481, 50, 20);
    m_capitals = plainLabel(u("金额大写"), QString(), this);
    m_capitals->setGeometry(54, 481, 300, 20);
    m_total = new QLineEdit(this);
    m_total->setObjectName(u("合计"));
    m_total->setGeometry(353, 481, 79, 20);
    // Computed, never typed (a typed total vanished at the next choice); a click may still select and copy it.
    m_total->setReadOnly(true);
    m_total->setFocusPolicy(Qt::ClickFocus);
    // Under the total and the buttons, clear of the browser pane: a line for the notes on the total.
    m_notes = new TotalNotes(this);
    m_notes->setGeometry(5, 540, 780, 20);
}

void MainWindow::buildButtons() {
    struct Button {
        const char* name;
        const char* text;
        QRect place;
    };
    const Button buttons[] = {{"最新通知", "最 新 通 知", {3, 510, 90, 26}},
                              {"优惠信息", "优 惠 信 息", {94, 510, 90, 26}},
                              {"关于我们", "关 于 我 们", {184, 510, 90, 26}},
                              {"编辑器", "清单编辑器", {329, 510, 100, 26}}};
    for (const Button& b : buttons) {
        auto* button = new QPushButton(u(b.text), this);
        button->setObjectName(u(b.name));
        button->setGeometry(b.place);
        const QString name = button->objectName();
        if (name == u("编辑器")) {
            setButtonShortcut(button, Qt::CTRL | Qt::Key_E);
            connect(button, &QPushButton::clicked, this, [this] { openEditor(); });
        } else {
            const InfoPage page = name == u("最新通知")   ? InfoPage::Notices
                                  : name == u("优惠信息") ? InfoPage::Promotions
                                                          : InfoPage::AboutUs;
            connect(button, &QPushButton::clicked, this,
                    [this, page] { openInfoPages(page, m_shared, m_deployment.pictureServer, this); });
        }
    }
}

ConnectionSettings MainWindow::connectionSettings() const {
    ConnectionSettings settings;
    settings.port = TextToInteger(toGbk(m_portBox->text()));
    settings.host = toGbk(m_hostBox->text());
    settings.account = toGbk(m_accountBox->text());
    settings.password = toGbk(m_passwordBox->text());
    return settings;
}

void MainWindow::showBookSync(const QString& text) {
    m_bookSync->setText(text);
    m_bookSync->setToolTip(text);
    m_bookSync->setVisible(!text.isEmpty());
}

void MainWindow::setQuoteBook(QuoteBook* book) {
    if (m_bookLink != nullptr || book == nullptr) {
        return;
    }
    auto* opener = new QuoteOpener(
        this, m_poster, [this] { return connectionSettings(); },
        [this](ComponentCategory category, const QuoteRecordLine& line) { showQuotedPart(category, line); },
        [this](ComponentCategory category) { return !m_selection.get(category).isEmpty(); });
    QuoteBookLink::Window window;
    window.widget = this;
    window.openEditor = [this] { return openEditor(); };
    window.clearChoices = [this] { clearChoices(); };
    window.notice = [this](const QString& text) { showBookNotice(text); };
    m_opener = opener;
    m_bookLink = new QuoteBookLink(*book, m_selection, std::move(window), opener);
    // Queued: the opened quote is painted before the trim.
    connect(
        m_bookLink, &QuoteBookLink::quoteOpened, this,
        [this] {
            if (m_trimAfterOpening) {
                m_trimAfterOpening = false;
                trimMemory();
            }
        },
        Qt::QueuedConnection);
    connect(book, &QuoteBook::syncStatusChanged, this, &MainWindow::showBookSync);
    showBookSync(book->syncStatusText());
    if (QuoteEditorWindow* editor = currentQuoteEditor()) {
        m_bookLink->attachEditor(editor);
    }
    if (m_painted) {
        m_bookLink->start();
    }
}

QuoteEditorWindow* MainWindow::openEditor() {
    QuoteEditorWindow* editor = openQuoteEditor(m_deployment, m_selection, m_shared);
    if (m_bookLink != nullptr) {
        m_bookLink->attachEditor(editor);
    }
    return editor;
}

void MainWindow::clearChoices() {
    for (ComponentCategory category : canonicalOrder()) {
        removePart(category);
    }
}

void MainWindow::showQuotedPart(ComponentCategory category, const QuoteRecordLine& line) {
    CategoryControls& c = controls(category);
    c.models->clearSelection();
    m_pictures->clear(category, c.picture);
    setLabelBytes(c.model, line.model);
    setLabelBytes(c.price, line.costPrice);
    setLabelBytes(c.warranty, line.warranty);
    recomputeTotal();
    PartIdentity identity;
    identity.brand = line.brand;
    identity.platform = line.platform;
    identity.picture = line.picture;
    m_selection.set(category, line.model, line.costPrice, line.warranty, identity);
}

void MainWindow::showBookNotice(const QString& text) {
    m_bookNotice->setText(text);
    m_bookNotice->setToolTip(text);
    m_bookNotice->setVisible(!text.isEmpty());
}

void MainWindow::startUp() {
    const QByteArray statusText = toGbk(m_statusTextBox->text());
    m_statusText->setText(fromGbk(statusText));
    m_statusText->setToolTip(fromGbk(statusText));

    auto allLoaded = [this] {
        m_loadingNotice->hide();
        m_listsFilled = true;
        if (m_painted) {
            // The filled lists go on the screen before the engine's start holds the GUI thread.
            repaint();
            QMetaObject::invokeMethod(this, &MainWindow::startBrowser, Qt::QueuedConnection);
        }
    };
    m_startupLists->start(m_flags, allLoaded);

    m_shared.statusTextForInfoPages = statusText;
    m_shared.statusTextForEditor = statusText;
    const QByteArray title = toGbk(m_titleBox->text());
    setWindowTitle(fromGbk(title));
    m_shared.windowTitle = title;
}

void MainWindow::startBrowser() {
    if (!m_browserStarted) {
        m_browserStarted = true;
        m_browser->show();
        m_browser->load(QUrl(fromGbk(m_deployment.pictureServer + "/zel_zel.htm")));
    }
}

void MainWindow::chooseBrand(ComponentCategory category) {
    CategoryControls& c = controls(category);
    c.brands->setEnabled(false);
    m_pictures->clear(category, c.picture);
    ChoiceListView* brands = c.brands;
    startModelLoad(
        connectionSettings(), category, brands->currentText(0), ListLoad::start(c.models), m_poster,
        [brands] { brands->setEnabled(true); }, m_startupLists->startReport());
}

void MainWindow::choosePlatform() {
    m_platforms->setEnabled(false);
    CategoryControls& zb = controls(ComponentCategory::Zb);
    CategoryControls& cpu = controls(ComponentCategory::Cpu);
    m_pictures->clear(ComponentCategory::Zb, zb.picture);
    m_pictures->clear(ComponentCategory::Cpu, cpu.picture);
    // The board and CPU lists of the platform before go now: a board load still under way writes nothing.
    const ListLoad boardBrands = ListLoad::start(zb.brands);
    const ListLoad cpus = ListLoad::start(cpu.models);
    zb.models->discardRows();

    const QByteArray description = m_platforms->currentText(1);
    const QByteArray platform = m_platforms->currentText(0);
    m_platformNote->setPlainText(fromGbk(description));
    m_platformPrompt->setVisible(description.isEmpty());
    m_boardHint->clear();
    m_cpuHint->clear();
    setLabelBytes(zb.model, {});
    setLabelBytes(cpu.model, {});
    setLabelBytes(zb.price, {});
    setLabelBytes(cpu.price, {});
    // A board and CPU of another platform leave the quote whole, warranty and editor line included: the
    // editor would otherwise go on quoting them over a total that leaves them out. Cleared here, at the
    // click, not when the load's thread gets going: a part put in meanwhile (a quote being opened keeps a
    // board the catalogue no longer lists as quoted) would be wiped by a reset arriving after it.
    setLabelBytes(zb.warranty, {});
    setLabelBytes(cpu.warranty, {});
    m_selection.clear(ComponentCategory::Zb);
    m_selection.clear(ComponentCategory::Cpu);
    recomputeTotal();
    auto after = [this] {
        m_platforms->setEnabled(true);
        m_tabs->setTabEnabled(kBoardPage, true);
        m_tabs->setTabEnabled(kCpuPage, true);
    };
    startPlatformLoad(connectionSettings(), platform, boardBrands, cpus, m_poster, after,
                      m_startupLists->startReport());
}

void MainWindow::chooseBoardBrand() {
    CategoryControls& zb = controls(ComponentCategory::Zb);
    zb.brands->setEnabled(false);
    m_pictures->clear(ComponentCategory::Zb, zb.picture);
    ChoiceListView* brands = zb.brands;
    startBoardLoad(
        connectionSettings(), brands->currentText(0), m_platforms->currentText(0), ListLoad::start(zb.models), m_poster,
        [brands] { brands->setEnabled(true); }, m_startupLists->startReport());
}

void MainWindow::removePart(ComponentCategory category) {
    CategoryControls& c = controls(category);
    // The row stays current, so that the arrow keys go on from it and a click, Space or Enter on it brings
    // the part back; it is no longer chosen.
    c.models->clearSelection();
    m_pictures->clear(category, c.picture);
    setLabelBytes(c.model, {});
    setLabelBytes(c.price, {});
    setLabelBytes(c.warranty, {});
    if (category == ComponentCategory::Zb) {
        m_boardHint->clear();
    } else if (category == ComponentCategory::Cpu) {
        m_cpuHint->clear();
    }
    recomputeTotal();
    m_selection.clear(category);
}

void MainWindow::loadPageAgain() {
    QWidget* page = m_tabs->currentWidget();
    // The page's start-up list (the platforms, or the brands), if its load failed.
    for (ChoiceListView* list : page->findChildren<ChoiceListView*>()) {
        if (m_startupLists->retry(list)) {
            return;
        }
    }
    std::optional<ComponentCategory> category;
    for (ComponentCategory c : tabOrder()) {
        if (m_tabs->widget(categoryInfo(c).tabPage) == page) {
            category = c;
        }
    }
    if (!category) {
        return;
    }
    // The motherboard brands and the CPUs come with the platform: a failure there loads the platform again.
    const bool onPlatform = *category == ComponentCategory::Zb || *category == ComponentCategory::Cpu;
    const bool platformFailed =
        controls(ComponentCategory::Zb).brands->loadState() == ChoiceListView::LoadState::Failed ||
        controls(ComponentCategory::Cpu).models->loadState() == ChoiceListView::LoadState::Failed;
    if (onPlatform && platformFailed) {
        if (m_platforms->isEnabled()) {
            m_platforms->chooseAgain();
        }
        return;
    }
    // Otherwise the chosen brand again, as a click on it: its models load again.
    ChoiceListView* brands = controls(*category).brands;
    if (*category != ComponentCategory::Cpu && brands->isEnabled()) {
        brands->chooseAgain();
    }
}

void MainWindow::chooseModel(ComponentCategory category) {
    CategoryControls& c = controls(category);
    setLabelBytes(c.price, c.models->currentText(0));
    setLabelBytes(c.model, c.models->currentText(1));
    setLabelBytes(c.warranty, c.models->currentText(2));
    const QByteArray picture = c.models->currentText(3);
    const QByteArray mark1 = c.models->currentText(4);
    const QByteArray mark2 = c.models->currentText(5);

    m_pictures->fetch(category, c.picture, picture);
    if (category == ComponentCategory::Zb) {
        m_boardGraphics = markIsSet(mark1);
        m_boardConnector = markIsSet(mark2);
    } else if (category == ComponentCategory::Cpu) {
        m_cpuGraphics = markIsSet(mark1);
    }
    recomputeTotal();

    if (category == ComponentCategory::Zb) {
        const char* hint =
            markIsSet(mark1)   ? "所选主板集成显卡！不需要独立显卡就可以使用，为了更好性能，您也可以搭配一个独立显卡！"
            : markIsSet(mark2) ? "所选主板有带显卡接口，但没有集成显示核心！需要搭配带显示核心的CPU或者是搭配独立显卡！"
                               : "所选主板没有集成显卡，需要搭配独立显卡方可使用！";
        m_boardHint->setText(u(hint));
    } else if (category == ComponentCategory::Cpu) {
        m_cpuHint->setText(
            markIsSet(mark1) ? u("该CPU集成了显卡，只要搭配有显卡接口的主板就可使用。如要更好性能，可再搭配独立显卡！")
                             : QString());
    }

    // The brand and platform lists still stand on the row whose load filled this model list.
    PartIdentity identity;
    identity.picture = picture;
    if (c.brands != nullptr && category != ComponentCategory::Cpu)
        identity.brand = c.brands->currentText(0);
    if (category == ComponentCategory::Zb || category == ComponentCategory::Cpu)
        identity.platform = m_platforms->currentText(0);
    m_selection.set(category, labelBytes(c.model), labelBytes(c.price), labelBytes(c.warranty), identity);
    trimMemory();
}

void MainWindow::trimMemory() {
    // A quote being opened chooses a dozen parts in a row, and the first trim after a while may take
    // milliseconds: one trim once its editor is filled.
    if (m_opener != nullptr && m_opener->isOpening()) {
        m_trimAfterOpening = true;
        return;
    }
    malloc_trim(0);
}

void MainWindow::recomputeTotal() {
    double sum = 0;
    for (ComponentCategory category : canonicalOrder()) {
        sum += TextToNumber(labelBytes(controls(category).price));
    }
    m_total->setText(fromGbk(NumberToText(sum)));
    m_capitals->setText(fromGbk(AmountInCapitals(TextToNumber(toGbk(m_total->text())))));
    showTotalNotes();
}

// The conversions count a price that is no plain number as what its start reads ("价格电询" as 0, "1,299" as
// 1): such prices are marked where they stand and counted beside the total.
void MainWindow::showTotalNotes() {
    QStringList unpriced;
    auto chosen = [this](ComponentCategory category) {
        const CategoryControls& c = controls(category);
        return !c.model->text().isEmpty() || !c.price->text().isEmpty();
    };
    for (ComponentCategory category : canonicalOrder()) {
        const CategoryControls& c = controls(category);
        const QString mark = chosen(category) ? priceMark(labelBytes(c.price)) : QString();
        showValueMark(c.price, mark);
        if (!mark.isEmpty()) {
            unpriced << u(categoryInfo(category).tabText) + u("：") + mark;
        }
    }
    m_notes->showUnpriced(unpriced);

    GraphicsChoice graphics;
    graphics.boardChosen = chosen(ComponentCategory::Zb);
    graphics.boardGraphics = m_boardGraphics;
    graphics.boardConnector = m_boardConnector;
    graphics.cpuChosen = chosen(ComponentCategory::Cpu);
    graphics.cpuGraphics = m_cpuGraphics;
    graphics.cardChosen = chosen(ComponentCategory::Xk);
    m_notes->showDisplayOutput(displayOutput(graphics));
}

} // namespace velnor
