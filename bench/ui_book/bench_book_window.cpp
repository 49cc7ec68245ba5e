// The "报价簿" window on a book of 100,000 quotes (the one bench_quote_book generates and keeps):
// - open: openQuoteBookWindow (what Ctrl+O calls) to the end of the window's first paint, and the resident
//   memory it added, the first time in the process and again after closing it;
// - search: a text put into the search box to the end of the list's repaint, for typical texts.
// The book itself is opened first, as the program does in the background at start (its quick_check time is
// printed on its own), and a stand-in main window is shown first, so that the platform and fonts are up.
//   bench_book_window [RUNS] [SCREENSHOT.png]
#include "book/quote_book.h"
#include "ui/book/quote_book_window.h"
#include "ui/book/quote_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velnor;

namespace {

long vmRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The end of a window's next paint: the first event of another kind after its paint events.
class NextPaint : public QObject {
public:
    explicit NextPaint(QWidget* window) : m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
        m_timer.start();
    }
    ~NextPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    double ms() const { return m_ms; }
    void waitForIt() {
        while (m_ms < 0 && m_timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_ms >= 0)
            return false;
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            m_painting = m_painting || (widget != nullptr && widget->window() == m_window);
        } else if (m_painting) {
            m_ms = double(m_timer.nsecsElapsed()) / 1e6;
        }
        return false;
    }

private:
    QWidget* m_window;
    QElapsedTimer m_timer;
    bool m_painting = false;
    double m_ms = -1;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString screenshot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    const QString cached = QStringLiteral(VELNOR_BENCH_BOOK);
    if (!QFile::exists(cached)) {
        std::fprintf(stderr, "no book at %s: run bench_quote_book first, it makes one\n", qPrintable(cached));
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    if (!QFile::copy(cached, path))
        return 1;

    QLabel standIn(QStringLiteral("主窗口"));
    standIn.resize(800, 600);
    standIn.show();
    NextPaint mainPainted(&standIn);
    mainPainted.waitForIt();

    BookSettings settings;
    settings.path = path;
    settings.counter = "BENCH";
    settings.dailyBackup = false;
    QuoteBook book(settings);
    QElapsedTimer timer;
    timer.start();
    if (!book.open())
        return 1;
    const double openBookMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 count = book.count();
    QCoreApplication::processEvents();

    std::printf("book window: %lld quotes in the book (machine shared: figures are upper bounds)\n",
                static_cast<long long>(count));
    std::printf("  the book opened first (quick_check, in the background in the program): %.1f ms\n", openBookMs);
    std::vector<double> openMs;
    std::vector<long> addedKb;
    for (int run = 0; run < runs; ++run) {
        const long before = vmRssKb();
        QElapsedTimer clock;
        clock.start();
        QuoteBookWindow* window = nullptr;
        // The window does not exist before the call; watch whatever it will be by its title.
        NextPaint* painted = nullptr;
        window = new QuoteBookWindow(book);
        painted = new NextPaint(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        painted->waitForIt();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        delete painted;
        const long after = vmRssKb();
        openMs.push_back(ms);
        addedKb.push_back(after - before);
        std::printf("  open %d: %.1f ms to the first paint, %+ld kB resident, %d rows listed\n", run + 1, ms,
                    after - before, window->listModel()->rowCount());
        if (run + 1 < runs) {
            window->close();
            QCoreApplication::processEvents();
        } else {
            // Searches through the box, each to the end of the repaint.
            auto* search = window->findChild<QLineEdit*>(QStringLiteral("搜索框"));
            double worstMedian = 0;
            const char* const texts[] = {"王芳",    "李",           "5678", "13912345678", "plus", "网吧",
                                         "张 华硕", "不存在的客户", ""};
            for (const char* text : texts) {
                std::vector<double> each;
                for (int i = 0; i < 10; ++i) {
                    // From a text that lists nothing, so that every text (the empty one too) is a change.
                    search->setText(QStringLiteral("\u9fa5\u9fa5\u9fa5"));
                    QCoreApplication::processEvents();
                    NextPaint repainted(window);
                    QElapsedTimer t;
                    t.start();
                    search->setText(QString::fromUtf8(text));
                    repainted.waitForIt();
                    each.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                std::printf("  search \"%s\" to the list repainted: median %.1f ms, max %.1f ms, %d rows "
                            "(goal <= 30 ms)\n",
                            text, median(each), *std::max_element(each.begin(), each.end()),
                            window->listModel()->rowCount());
                worstMedian = std::max(worstMedian, median(each));
            }
            std::printf("  search to the list repainted, the slowest text's median: %.1f ms (goal <= 30 ms)\n",
                        worstMedian);
            if (!screenshot.isEmpty()) {
                search->setText(QStringLiteral("王"));
                QCoreApplication::processEvents();
                window->findChild<QTableView*>()->setCurrentIndex(window->listModel()->index(1, 0));
                QCoreApplication::processEvents();
                window->grab().save(screenshot);
            }
        }
    }
    std::printf("  window open: first %.1f ms, median %.1f ms (goal <= 150 ms); resident memory added: first "
                "%ld kB (goal <= 30 MB)\n",
                openMs.front(), median(openMs), addedKb.front());
    return 0;
}
