/*
 * The quote editor, built at fixed pixel positions. Each category has a line: model, cost and
 * warranty labels filled from the shared selection, plus quantity and retail-price boxes the user
 * types in. A one-second timer reads the displayed sheet back, refreshes it from the selection and
 * rewrites only texts that changed, so typed values and cursors survive. Every copy, save, print,
 * preview and picture output first calls recalculate and then builds from displayedSheet, so it
 * matches what is shown. Marks are recomputed from the displayed sheet whenever a typed box
 * changes.
 */
#include "ui/quote/quote_editor_window.h"

#include "model/amount.h"
#include "model/gbk.h"
#include "quote/markup.h"
#include "quote/quote_margin.h"
#include "quote/quote_marks.h"
#include "ui/common/browser_engine.h"
#include "ui/common/button_shortcut.h"
#include "ui/common/dialogs.h"
#include "ui/common/gbk_label.h"
#include "ui/common/value_mark.h"
#include "ui/quote/printout_buttons.h"
#include "ui/quote/printout_preview.h"
#include "ui/quote/quote_exports.h"
#include "ui/quote/quote_keys.h"
#include "ui/quote/quote_printing.h"
#include "ui/quote/save_text_file.h"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <functional>

// Q_INIT_RESOURCE has to be used outside any namespace, hence this helper. The constructor calls
// it before buildForm loads the banner pixmap from the resource.
static void initQuoteEditorResources() {
    Q_INIT_RESOURCE(quote_editor);
}

namespace velnor {

namespace {

// The target size includes the window frame; fitOuterSize aims for it.
constexpr int kOuterWidth = 685;
constexpr int kOuterHeight = 590;
// Lines are 17 pixels apart, so neighbouring 18-pixel boxes overlap by one pixel.
constexpr int kLineHeight = 18;
// fitOuterSize polls at this interval, up to kFitAttempts times.
constexpr int kFitIntervalMs = 25;
constexpr int kFitAttempts = 120; // 3 s

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Plain text, so model names and prices are never read as rich text.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(u(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, w, h);
    return label;
}

QLineEdit* addEdit(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(u(name));
    edit->setGeometry(x, y, w, h);
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

QPushButton* addButton(QWidget* parent, const char* name, int x, int y) {
    auto* button = new QPushButton(u(name), parent);
    button->setObjectName(u(name));
    button->setGeometry(x, y, 80, 25);
    button->setAutoDefault(false);
    return button;
}

// A total is computed, never typed: a typed one would vanish at the next tick or be copied over lines that do not
// add up to it. A click still puts the cursor there, to select and copy the figure; Tab passes it by.
void makeTotalBox(QLineEdit* total) {
    total->setReadOnly(true);
    total->setFocusPolicy(Qt::ClickFocus);
}

// Writing an unchanged text would move the cursor of a box the user is typing in.
void setIfChanged(QLabel* label, const QByteArray& text) {
    if (labelBytes(label) != text) {
        setLabelBytes(label, text);
    }
}

void setIfChanged(QLineEdit* edit, const QByteArray& text) {
    // The comparison uses the decoded text, so a value that reads back the same leaves the box and
    // its cursor untouched.
    const QString shown = fromGbk(text);
    if (edit->text() != shown) {
        edit->setText(shown);
    }
}

} // namespace

// The print sink shares m_quotePrinter with previews, and setPrintSink falls back to that same
// printer. The fit timer is only created here; showEvent starts it.
QuoteEditorWindow::QuoteEditorWindow(const Deployment& deployment, SelectionState& selection, const SharedTexts& shared,
                                     QWidget* parent)
    : QMainWindow(parent), m_deployment(deployment), m_selection(selection),
      m_quotePrinter(std::make_shared<QuotePrinter>(this)),
      m_printSink(std::make_unique<PrinterTextSink>(m_quotePrinter)) {
    initQuoteEditorResources();
    setObjectName(QStringLiteral("QuoteEditorWindow"));
    setWindowTitle(u("清单编辑器"));
    buildForm();
    move(50, 50);
    resize(kOuterWidth, kOuterHeight);

    // m_statusText exists only once buildForm has run. It is set once here, and the timer never
    // refreshes it.
    m_statusText->setText(fromGbk(shared.statusTextForEditor));

    m_fitTimer = new QTimer(this);
    m_fitTimer->setInterval(kFitIntervalMs);
    connect(m_fitTimer, &QTimer::timeout, this, &QuoteEditorWindow::fitOuterSize);

    // The selection made elsewhere reaches the editor at most about a second later.
    m_timer = new QTimer(this);
    m_timer->setObjectName(u("时钟1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QuoteEditorWindow::refreshFromSelection);
    m_timer->start();
}

QuoteEditorWindow::~QuoteEditorWindow() = default;

void QuoteEditorWindow::buildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("form"));
    setCentralWidget(form);
    // The font is set on the window, so every child inherits the 12-pixel size that the fixed
    // geometry is laid out for.
    QFont formFont(u("Noto Sans CJK SC"));
    formFont.setPixelSize(12);
    setFont(formFont);

    addLabel(form, "分类b", u("分 类"), 5, 5, 55, 20);
    addLabel(form, "型号b", u("型  号"), 59, 5, 300, 20);
    addLabel(form, "价格b", u("成本价"), 358, 5, 50, 20);
    addLabel(form, "保修b", u("保修"), 407, 5, 40, 20);
    addLabel(form, "数量b", u("数 量"), 446, 5, 55, 20);
    QLabel* retailHeader = addLabel(form, "标签21", u("零售价"), 500, 5, 50, 20);

    for (ComponentCategory c : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(c);
        // For example, the category at index 3 sits at top 25 + 51 = 76.
        const int top = 25 + 17 * categoryIndex(c);
        LineControls& line = m_lines[categoryIndex(c)];
        addLabel(form, info.lineLabelName, u(info.lineLabelText), 5, top, 55, kLineHeight);
        line.model = addLabel(form, info.modelLabel, QString(), 59, top, 300, kLineHeight);
        line.costPrice = addLabel(form, info.priceLabel, QString(), 358, top, 50, kLineHeight);
        line.warranty = addLabel(form, info.warrantyLabel, QString(), 407, top, 40, kLineHeight);
        // Each quantity starts at 1, the same value clearTypedValues puts back.
        line.quantity = addEdit(form, info.quantityBox, QStringLiteral("1"), 446, top, 55, kLineHeight);
        line.retailPrice = addEdit(form, info.retailBox, QString(), 500, top, 50, kLineHeight);
        line.model->installEventFilter(this);
    }
    // Connected before the loop, so on each change of the Zb line's quantity, recalculate runs
    // ahead of showMarks.
    connect(m_lines[categoryIndex(ComponentCategory::Zb)].quantity, &QLineEdit::textChanged, this,
            &QuoteEditorWindow::recalculate);
    std::vector<QLineEdit*> quantities;
    std::vector<QLineEdit*> retailPrices;
    for (ComponentCategory c : canonicalOrder()) {
        LineControls& line = m_lines[categoryIndex(c)];
        quantities.push_back(line.quantity);
        retailPrices.push_back(line.retailPrice);
        connect(line.quantity, &QLineEdit::textChanged, this, &QuoteEditorWindow::showMarks);
        connect(line.retailPrice, &QLineEdit::textChanged, this, &QuoteEditorWindow::showMarks);
        // textEdited fires only on typing, not on setText. So only a typed price records the model
        // it was typed beside, for quoteMarks to compare against. fillRetailPrices and
        // setTypedValues record that model themselves.
        connect(line.retailPrice, &QLineEdit::textEdited, this, [this, c] {
            m_retailTypedFor[categoryIndex(c)] = labelBytes(m_lines[categoryIndex(c)].model);
            showMarks();
        });
    }
    // Column 0 holds the quantities and column 1 the retail prices, both in canonical order. The
    // extra boxes are added later as a third column; moveInColumn walks these columns.
    m_columns = {quantities, retailPrices};

    addLabel(form, "标签b13", u("成本总价"), 446, 230, 55, kLineHeight);
    m_costTotal = addEdit(form, "合计", QString(), 500, 230, 50, kLineHeight);
    addLabel(form, "标签b14", u("零售总价"), 446, 247, 55, kLineHeight);
    m_retailTotal = addEdit(form, "合计1", QString(), 500, 247, 50, kLineHeight);
    addLabel(form, "标签1", u("利  润"), 446, 264, 55, kLineHeight);
    m_profit = addEdit(form, "利润", QString(), 500, 264, 50, kLineHeight);
    // For the staff, and computed: nobody types into it or tabs through it.
    addLabel(form, "标签利润率", u("利润率"), 446, 281, 55, kLineHeight);
    m_margin = addEdit(form, "利润率", QString(), 500, 281, 50, kLineHeight);
    // The four computed boxes: both totals, the profit and the margin.
    for (QLineEdit* total : {m_costTotal, m_retailTotal, m_profit, m_margin}) {
        makeTotalBox(total);
    }

    addLabel(form, "标签7", u(" 注：双击配件的型号，可以清空所选配件。"), 5, 232, 248, kLineHeight);

    const struct {
        const char* name;
        int x;
        int y;
        QKeySequence key;
        std::function<void()> action;
    } buttons[] = {
        {"复制成本清单", 573, 5, copyKey(DocumentKind::CostList), [this] { copyQuote(DocumentKind::CostList); }},
        {"复制零售清单", 573, 31, copyKey(DocumentKind::RetailList), [this] { copyQuote(DocumentKind::RetailList); }},
        {"复制为图片", 573, 57, QKeySequence(Qt::CTRL | Qt::Key_I), [this] { copyPicture(); }},
        {"保存全部", 571, 88, saveKey(DocumentKind::FullList), [this] { saveQuote(DocumentKind::FullList); }},
        {"保存成本清单", 571, 114, saveKey(DocumentKind::CostList), [this] { saveQuote(DocumentKind::CostList); }},
        {"保存零售清单", 571, 140, saveKey(DocumentKind::RetailList), [this] { saveQuote(DocumentKind::RetailList); }},
        {"保存为图片", 571, 166, QKeySequence(), [this] { savePicture(); }},
        {"打印全部", 571, 204, printKey(PrintoutKind::Full), [this] { printQuote(PrintoutKind::Full); }},
        {"打印成本价", 571, 230, printKey(PrintoutKind::Cost), [this] { printQuote(PrintoutKind::Cost); }},
        {"打印零售价", 571, 256, printKey(PrintoutKind::Retail), [this] { printQuote(PrintoutKind::Retail); }},
    };
    for (const auto& b : buttons) {
        QPushButton* button = addButton(form, b.name, b.x, b.y);
        // A button with an empty key gets no shortcut.
        if (!b.key.isEmpty()) {
            setButtonShortcut(button, b.key);
        }
        connect(button, &QPushButton::clicked, this, b.action);
    }
    // Found by object name, which addButton sets to the same text as the table's name.
    form->findChild<QPushButton*>(u("复制为图片"))
        ->setToolTip(u("复制为图片 (%1)：零售报价的图片，发到顾客手机；不含成本价和利润")
                         .arg(QKeySequence(Qt::CTRL | Qt::Key_I).toString(QKeySequence::NativeText)));
    form->findChild<QPushButton*>(u("保存为图片"))->setToolTip(u("保存为图片：零售报价存为 PNG 图片"));

    addPrintoutButtons(
        form, 262, 230, [this](PrintoutKind kind) { previewPrintout(kind); },
        [this](PrintoutKind kind) { exportPdf(kind); });

    m_withExtraInfo = new QCheckBox(u("打印时加上 [附加信息]"), form);
    m_withExtraInfo->setObjectName(u("选择框"));
    m_withExtraInfo->setGeometry(448, 300, 152, 20);

    auto* group = new QGroupBox(u("附加信息"), form);
    group->setObjectName(u("分组框1"));
    group->setGeometry(448, 322, 225, 150);
    // The five extra-info boxes start from the deployment's shop details, with the phone and fax
    // prefixed by their labels.
    const std::array<QString, 5> defaults = {
        fromGbk(m_deployment.shopName),
        u("电话：") + fromGbk(m_deployment.shopPhone),
        u("传真：") + fromGbk(m_deployment.shopFax),
        fromGbk(m_deployment.shopWeb),
        fromGbk(m_deployment.shopAddress),
    };
    static const char* const numberNames[5] = {"标签2", "标签3", "标签4", "标签5", "标签6"};
    static const char* const boxNames[5] = {"编辑框1", "编辑框2", "编辑框3", "编辑框4", "编辑框5"};
    for (int i = 0; i < 5; ++i) {
        const int top = 25 + 25 * i;
        addLabel(group, numberNames[i], QString::number(i + 1), 5, top, 10, 20);
        m_extraBoxes[i] = addEdit(group, boxNames[i], defaults[i], 17, top, 200, 20);
        m_extraBoxes[i]->setCursorPosition(0); // a long address shows its beginning
    }
    // The extra boxes join m_columns as a third column, so Enter, Up and Down move among them too.
    // Every box in any column gets the event filter.
    m_columns.emplace_back(m_extraBoxes.begin(), m_extraBoxes.end());
    for (const std::vector<QLineEdit*>& column : m_columns) {
        for (QLineEdit* box : column) {
            box->installEventFilter(this);
        }
    }

    auto* saveToBook = new QShortcut(saveToBookKey(), this);
    connect(saveToBook, &QShortcut::activated, this, &QuoteEditorWindow::saveToBookRequested);
    auto* newQuote = new QShortcut(newQuoteKey(), this);
    connect(newQuote, &QShortcut::activated, this, &QuoteEditorWindow::newQuoteRequested);

    // Read once, for the tooltip only; fillRetailPrices reads the rule again on each Ctrl+M.
    const MarkupRule rule = markupRuleFrom(m_deployment);
    auto* markup = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(markup, &QShortcut::activated, this, &QuoteEditorWindow::fillRetailPrices);
    retailHeader->setToolTip(u("Ctrl+M：空着的零售价填成本价加 %1%，向上取整到 %2 元")
                                 .arg(fromGbk(NumberToText(rule.percent)), fromGbk(NumberToText(rule.unit))));

    auto* browser = new QWebEngineView(form);
    browser->setObjectName(u("超文本浏览框1"));
    browser->setGeometry(5, 256, 435, 280);
    // After the window's first paint: the form never waits for the page.
    loadAfterFirstPaint(browser, QUrl(fromGbk(m_deployment.pictureServer) + QStringLiteral("/zel_bjq.htm")));

    QLabel* banner = addLabel(form, "标签8", QString(), 448, 477, 177, 55);
    banner->setPixmap(QPixmap(QStringLiteral(":/quote/banner.png")));

    auto* status = new QStatusBar(this);
    status->setObjectName(u("状态条"));
    // Stretch 1, so the text takes the whole width of the status bar.
    m_statusText = new QLabel(status);
    m_statusText->setTextFormat(Qt::PlainText);
    status->addWidget(m_statusText, 1);
    setStatusBar(status);
}

// Reads the widgets back into a sheet. Labels go through labelBytes; the edits are encoded with
// toGbk. The margin is not read, since showSheet derives it from the sheet with marginText.
QuoteSheet QuoteEditorWindow::displayedSheet() const {
    QuoteSheet sheet;
    for (ComponentCategory c : canonicalOrder()) {
        const LineControls& controls = m_lines[categoryIndex(c)];
        QuoteLine& line = sheet.line(c);
        line.model = labelBytes(controls.model);
        line.costPrice = labelBytes(controls.costPrice);
        line.warranty = labelBytes(controls.warranty);
        line.quantity = toGbk(controls.quantity->text());
        line.retailPrice = toGbk(controls.retailPrice->text());
    }
    sheet.costTotal = toGbk(m_costTotal->text());
    sheet.retailTotal = toGbk(m_retailTotal->text());
    sheet.profit = toGbk(m_profit->text());
    return sheet;
}

// The quantity and retail price boxes are the user's: only clearing a line writes one. Their GBK form may not
// read back as typed (an emoji), so writing them from the sheet would replace what the user typed.
void QuoteEditorWindow::showSheet(const QuoteSheet& sheet) {
    for (ComponentCategory c : canonicalOrder()) {
        const LineControls& controls = m_lines[categoryIndex(c)];
        const QuoteLine& line = sheet.line(c);
        setIfChanged(controls.model, line.model);
        setIfChanged(controls.costPrice, line.costPrice);
        setIfChanged(controls.warranty, line.warranty);
    }
    setIfChanged(m_costTotal, sheet.costTotal);
    setIfChanged(m_retailTotal, sheet.retailTotal);
    setIfChanged(m_profit, sheet.profit);
    // The margin is derived from the sheet each time rather than stored in it.
    setIfChanged(m_margin, marginText(sheet));
    showMarks();
}

void QuoteEditorWindow::showMarks() {
    // The marks come from the sheet as displayed and from the model each retail price was typed
    // beside.
    const std::array<LineMarks, kCategoryCount> marks = quoteMarks(displayedSheet(), m_retailTypedFor);
    for (ComponentCategory c : canonicalOrder()) {
        const LineControls& controls = m_lines[categoryIndex(c)];
        const LineMarks& mark = marks[categoryIndex(c)];
        showValueMark(controls.quantity, mark.quantity);
        showValueMark(controls.costPrice, mark.costPrice);
        showValueMark(controls.retailPrice, mark.retailPrice);
        const CatalogueNote& note = m_catalogueNotes[categoryIndex(c)];
        // A catalogue note marks the model only while the shown model equals the model the note
        // was given for, so changing the selection drops the note.
        const bool noted = !note.text.isEmpty() && labelBytes(controls.model) == note.model;
        showValueMark(controls.model, noted ? note.text : QString());
    }
}

void QuoteEditorWindow::refreshFromSelection() {
    // The displayed sheet is read first, so typed quantities and prices are in m_sheet before the
    // selection updates it.
    m_sheet = displayedSheet();
    velnor::refreshFromSelection(m_sheet, m_selection);
    showSheet(m_sheet);
}

void QuoteEditorWindow::recalculate() {
    m_sheet = displayedSheet();
    recalculateQuote(m_sheet);
    showSheet(m_sheet);
}

void QuoteEditorWindow::clearLine(ComponentCategory category) {
    m_sheet = displayedSheet();
    clearQuoteLine(m_sheet, m_selection, category);
    // Clearing the box fires textChanged, but not textEdited. So the typed-for model is cleared
    // explicitly.
    m_lines[categoryIndex(category)].retailPrice->clear();
    m_retailTypedFor[categoryIndex(category)].clear();
    showSheet(m_sheet);
}

void QuoteEditorWindow::fillRetailPrices() {
    m_sheet = displayedSheet();
    // Returns the categories it filled. Each gets its box text and a typed-for model set here,
    // since setText does not fire textEdited.
    const std::vector<ComponentCategory> filled = velnor::fillRetailPrices(m_sheet, markupRuleFrom(m_deployment));
    for (ComponentCategory c : filled) {
        const LineControls& controls = m_lines[categoryIndex(c)];
        controls.retailPrice->setText(fromGbk(m_sheet.line(c).retailPrice));
        m_retailTypedFor[categoryIndex(c)] = m_sheet.line(c).model;
    }
    showSheet(m_sheet);
    // For example, three filled prices give a message with the count 3, shown for 5000 ms.
    statusBar()->showMessage(filled.empty() ? u("没有空着的零售价可填") : u("已填 %1 个零售价").arg(filled.size()),
                             5000);
}

// As in a spreadsheet: Enter and Down go to the same box of the next line, Up to the line above, the text there
// selected so that typing replaces it. Tab keeps its order across the line.
bool QuoteEditorWindow::moveInColumn(QLineEdit* box, int step) {
    // A box in no column, such as a model label (a null qobject_cast), returns false, so the key
    // goes on to the widget.
    for (const std::vector<QLineEdit*>& column : m_columns) {
        const auto at = std::find(column.begin(), column.end(), box);
        if (at == column.end()) {
            continue;
        }
        // For example, Up in the first quantity box gives index -1, so the same box is refocused
        // and its text selected.
        const auto index = (at - column.begin()) + step;
        // At either end the keyboard stays, the text selected: what is typed next replaces it, never adds to it.
        QLineEdit* next = index >= 0 && index < qsizetype(column.size()) ? column[size_t(index)] : box;
        next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        next->selectAll();
        return true;
    }
    return false;
}

bool QuoteEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored, so keypad Enter counts as plain. Any other modifier lets
        // the key through unhandled.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        int step = 0;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down) {
            step = 1;
        } else if (key->key() == Qt::Key_Up) {
            step = -1;
        }
        if (plain && step != 0 && moveInColumn(qobject_cast<QLineEdit*>(watched), step)) {
            return true;
        }
    }
    // Model labels got this filter in buildForm, so a double-click on one clears its line and
    // consumes the event.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (ComponentCategory c : canonicalOrder()) {
            if (watched == m_lines[categoryIndex(c)].model) {
                clearLine(c);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Every document is built right after a recalculation: only the motherboard's quantity recalculates as it is
// typed, and a document's total must be the sum over its own lines.
void QuoteEditorWindow::copyQuote(DocumentKind kind) {
    recalculate();
    QGuiApplication::clipboard()->setText(fromGbk(renderCopyLayout(kind, displayedSheet())));
    // The dialog comes only after the clipboard has been set.
    Dialogs::information(this, u("复制成功"), u("复制成功，可将清单粘贴到记事本。"));
}

void QuoteEditorWindow::saveQuote(DocumentKind kind) {
    const Dialogs::SaveFileRequest request{u("请选择保存位置及路径"),
                                           {u("文本文件(*.txt)"), u("所有文件(*.*)")},
                                           QStringLiteral("txt"),
                                           suggestedFileName(m_reference)};
    const std::optional<QString> path = Dialogs::saveFileName(this, request);
    // On cancel, nothing is recalculated or written.
    if (!path) {
        return;
    }
    // The refresh keeps running while the dialog is open: the file shows the quote as it is now.
    recalculate();
    // Unlike the copy layout, the file layout adds the shop footer from the deployment.
    const QByteArray document = renderFileLayout(kind, displayedSheet(), shopFooterFrom(m_deployment));
    if (!saveTextFile(*path, document)) {
        Dialogs::information(this, u("信息："), u("文件保存失败,请检查是否对目标磁盘的写权限!"));
    }
}

std::array<QByteArray, 5> QuoteEditorWindow::extraInfo() const {
    std::array<QByteArray, 5> texts;
    for (int i = 0; i < 5; ++i) {
        texts[i] = toGbk(m_extraBoxes[i]->text());
    }
    return texts;
}

void QuoteEditorWindow::printQuote(PrintoutKind kind) {
    // The checkbox is read before recalculating.
    const bool withExtraInfo = m_withExtraInfo->isChecked();
    // The page shows the editor as it was when the button was clicked.
    recalculate();
    const std::vector<PrintItem> items = printLayout(kind, displayedSheet(), withExtraInfo, extraInfo());
    // If beginJob refuses, the job ends here without any writes and without endJob.
    if (!m_printSink->beginJob(this)) {
        return;
    }
    for (const PrintItem& item : items) {
        // Items with empty text are skipped, not written.
        if (!item.text.isEmpty()) {
            m_printSink->writeText(item.x, item.y, item.text);
        }
    }
    m_printSink->endJob();
}

// Does not recalculate itself; previewPrintout and exportPdf call recalculate first.
std::vector<PrintItem> QuoteEditorWindow::printout(PrintoutKind kind) const {
    return printLayout(kind, displayedSheet(), m_withExtraInfo->isChecked(), extraInfo());
}

QuotePictureHeader QuoteEditorWindow::pictureHeader() const {
    // The date is taken when the header is built, so a picture carries the day it is made.
    return {m_deployment.shopName, m_deployment.shopPhone, QDate::currentDate(), m_reference};
}

void QuoteEditorWindow::previewPrintout(PrintoutKind kind) {
    recalculate();
    velnor::previewPrintout(this, *m_quotePrinter, printout(kind));
}

void QuoteEditorWindow::exportPdf(PrintoutKind kind) {
    recalculate();
    // The printout is built only when exportPrintoutPdf calls the lambda, not at this point.
    exportPrintoutPdf(
        this, [this, kind] { return printout(kind); }, suggestedFileName(m_reference));
}

void QuoteEditorWindow::copyPicture() {
    recalculate();
    copyQuotePicture(this, displayedSheet(), pictureHeader());
}

void QuoteEditorWindow::savePicture() {
    recalculate();
    // As with the PDF, the sheet is read when the lambda is called, whereas copyPicture passes the
    // sheet as it is now.
    saveQuotePicture(
        this, [this] { return displayedSheet(); }, pictureHeader());
}

void QuoteEditorWindow::setQuoteReference(std::optional<QuoteReference> reference) {
    // The reference names the suggested files and the picture header; clearTypedValues resets it.
    m_reference = std::move(reference);
}

void QuoteEditorWindow::setTypedValues(const QuoteSheet& sheet) {
    for (ComponentCategory c : canonicalOrder()) {
        const LineControls& controls = m_lines[categoryIndex(c)];
        const QuoteLine& line = sheet.line(c);
        controls.quantity->setText(fromGbk(line.quantity));
        controls.retailPrice->setText(fromGbk(line.retailPrice));
        // Typed beside the kept model: the mark of a price typed for another model stays away while it is shown.
        m_retailTypedFor[categoryIndex(c)] = line.retailPrice.isEmpty() ? QByteArray() : line.model;
    }
    // setText on the boxes only updates the marks (and recalculates for the Zb quantity), so the
    // totals are recalculated once here.
    recalculate();
}

void QuoteEditorWindow::clearTypedValues() {
    for (ComponentCategory c : canonicalOrder()) {
        const LineControls& controls = m_lines[categoryIndex(c)];
        controls.quantity->setText(QStringLiteral("1"));
        controls.retailPrice->clear();
        m_retailTypedFor[categoryIndex(c)].clear();
        // Notes are cleared, so a note from the previous quote never shows.
        m_catalogueNotes[categoryIndex(c)] = {};
    }
    m_reference.reset();
    // Refreshes from the selection rather than just recalculating, so the lines pick up the
    // current selection at once.
    refreshFromSelection();
}

void QuoteEditorWindow::setCatalogueNotes(const std::array<CatalogueNote, kCategoryCount>& notes) {
    m_catalogueNotes = notes;
    showMarks();
}

void QuoteEditorWindow::setPrintSink(std::unique_ptr<QuoteTextSink> sink) {
    // A null sink puts back a printer sink on the same shared QuotePrinter.
    m_printSink = sink ? std::move(sink) : std::make_unique<PrinterTextSink>(m_quotePrinter);
}

void QuoteEditorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once fitted, later shows leave the size alone. Until then, each show restarts the count and
    // gets all 120 tries.
    if (!m_outerSizeFitted && !m_fitTimer->isActive()) {
        m_fitAttempts = 0;
        m_fitTimer->start();
    }
}

// The form's size is the outer size, frame included; Qt sizes the client area. The frame is known only once
// the window manager has decorated the window, some time after it is shown, and Qt raises no event for it:
// look for a while, and give up where nothing decorates the window.
void QuoteEditorWindow::fitOuterSize() {
    // For example, a 695 by 620 frame around a 685 by 590 client gives an extra 10 by 30. Resizing
    // to 675 by 560 then makes the outer size 685 by 590.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    if (frameExtra.width() > 0 || frameExtra.height() > 0) {
        m_fitTimer->stop();
        m_outerSizeFitted = true;
        resize(kOuterWidth - frameExtra.width(), kOuterHeight - frameExtra.height());
        // After the resize, the window is placed at (50, 50) again.
        move(50, 50);
    } else if (++m_fitAttempts >= kFitAttempts) {
        m_fitTimer->stop();
    }
}

} // namespace velnor
