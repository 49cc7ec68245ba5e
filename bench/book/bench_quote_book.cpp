// The quote book with 100,000 quotes of 12 lines: opening it (quick_check included), saving one more quote
// through QuoteBook (p50, p99, max of 1,000 saves, the checkpoints running beside them as in the program), and
// a search's first page for typical texts (median and max of 20 runs each).
//   bench_quote_book [quotes] [saves] [search: only the searches whose description holds this, 200 times]
// The book is generated once into this build folder (VELNOR_BENCH_BOOK) and copied for every run, so that
// each run starts from the same file.
#include "book_sample.h"

#include "book/quote_book.h"
#include "book/quote_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace velnor;

namespace {

// Nearest rank with rounding. The index is p·(n−1)+0.5, cut to an integer and capped at the last
// element. For 1,000 saves, p=0.99 gives 989.51, so index 989 (the 990th smallest); p=0.5 gives
// 500; p=1.0 gives 999, the max. The vector is taken by value, so sorting leaves the caller's
// order alone.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

// The generated store's clock. Its now callback returns this value, and the loop moves it forward
// 60 to 899 seconds before each quote. With the fixed seeds below, every generation gets the same
// timestamps.
QDateTime g_time(QDate(2022, 1, 3), QTime(9, 0));

// Builds into path+".part" and renames only at the end. A generation cut short therefore never
// sits under the cached name, where main would count its revisions and reuse it.
bool generate(const QString& path, int quotes) {
    const QString part = path + QStringLiteral(".part");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(part + QLatin1String(suffix)); // an earlier generation cut short, named by this program
    StoreOptions options;
    // A brand-new file, so the check on opening is skipped.
    options.quickCheck = false;
    options.now = [] { return g_time; };
    BookProblem problem;
    std::unique_ptr<QuoteStore> store = QuoteStore::open(part, options, nullptr, &problem);
    if (!store) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(part), qPrintable(problem.detail));
        return false;
    }
    // The same 300 models per category and seed 7 as in main. The saves and the one-model search
    // therefore draw on models the generated book holds.
    const benchmark::SampleCatalogue catalogue = benchmark::sampleCatalogue(300, 7);
    QRandomGenerator random(11);
    std::vector<QByteArray> ids;
    for (int i = 0; i < quotes; ++i) {
        g_time = g_time.addSecs(random.bounded(60, 900));
        // Every fifth quote (i = 0, 5, 10, …) goes under counter PC2, the rest under PC1.
        QuoteRecord r = benchmark::sampleRecord(catalogue, random, i % 5 == 0 ? "PC2" : "PC1");
        if (!store->addQuote(r)) {
            std::fprintf(stderr, "generation failed: %s\n", qPrintable(store->problem().detail));
            return false;
        }
        // fate runs 0 to 9: 0 to 3 mark sent (40%), 4 to 5 accepted (20%), 6 declined with a
        // reason (10%), and 7 to 9 stay as added (30%).
        const int fate = random.bounded(10);
        if (fate < 4)
            store->changeStatus(r.id, StatusChange::MarkSent);
        else if (fate < 6)
            store->changeStatus(r.id, StatusChange::MarkAccepted);
        else if (fate == 6)
            store->changeStatus(r.id, StatusChange::MarkDeclined, gbk("太贵"));
        // Every 20th quote after the first gets a revision of itself. The ++i lets that revision
        // use up the next index, so quotes plus revisions together track `quotes`, which main
        // compares with revisionCount.
        if (i % 20 == 0 && i > 0) {
            QuoteRecord next = r;
            store->addRevision(next, r.id);
            ++i;
        }
        // Prints when i+1 is a multiple of 10,000, or one past it. The second case catches the
        // index that a revision's ++i jumped over.
        if ((i + 1) % 10000 < 2)
            std::fprintf(stderr, "bench_quote_book: %d quotes generated\n", i + 1);
    }
    // The checkpoint moves the journal into the main file before the store closes. Only then are
    // the side files removed and the main file renamed alone.
    store->checkpoint();
    store.reset();
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(part + QLatin1String(suffix));
    return QFile::rename(part, path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so bad input falls to the floors: 1,000 quotes
    // and 10 saves.
    const int quotes = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int saves = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    // Empty means every search, 20 runs each. Otherwise only descriptions containing this text
    // run, 200 times each.
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const QString cached = QStringLiteral(VELNOR_BENCH_BOOK);

    // Stays −1 when the file is missing or will not open, which forces a new generation.
    int cachedCount = -1;
    if (QFile::exists(cached)) {
        StoreOptions options;
        options.quickCheck = false;
        if (auto store = QuoteStore::open(cached, options, nullptr, nullptr))
            cachedCount = int(store->revisionCount());
        // Only the main file is copied below, so no journal files are left beside the cached book.
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(cached + QLatin1String(suffix));
    }
    // A cached book with at least `quotes` revisions is reused as it is. The printed count can
    // then exceed the number asked for.
    if (cachedCount < quotes) {
        std::fprintf(stderr, "bench_quote_book: generating %d quotes into %s\n", quotes, qPrintable(cached));
        QFile::remove(cached);
        if (!generate(cached, quotes))
            return 1;
    }

    // Saves go into a copy in a temporary folder, so the cached book is never changed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    if (!QFile::copy(cached, path))
        return 1;
    const qint64 bytes = QFileInfo(path).size();

    // The open time covers both constructing QuoteBook and open(), with the daily backup turned
    // off.
    QElapsedTimer timer;
    timer.start();
    BookSettings settings;
    settings.path = path;
    settings.counter = "BENCH";
    settings.dailyBackup = false;
    QuoteBook book(settings);
    if (!book.open()) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(book.problem().detail));
        return 1;
    }
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 count = book.count();

    const benchmark::SampleCatalogue catalogue = benchmark::sampleCatalogue(300, 7);
    QRandomGenerator random(99);
    std::vector<double> saveMs;
    std::vector<double> saveCpuMs; // the GUI thread's own work: what a busy machine does not add
    for (int i = 0; i < saves; ++i) {
        const QuoteRecord r = benchmark::sampleRecord(catalogue, random, "BENCH");
        WorkingQuote w;
        w.lines = r.lines;
        const CustomerFields fields{r.customerName, r.customerPhone, r.note, 0};
        // Wall time and this thread's CPU time are taken around the same save. The nanosecond
        // difference may be negative, but adding it to the seconds difference in milliseconds
        // gives the right total.
        timespec cpu0, cpu1;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        timer.restart();
        const SaveOutcome outcome = book.save(w, fields);
        saveMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        saveCpuMs.push_back(double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6);
        if (!outcome.saved) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(outcome.message));
            return 1;
        }
        // Delivers events queued for this thread between saves, as the program's event loop would.
        QCoreApplication::processEvents();
    }

    struct Search {
        const char* what;
        QString text;
    };
    // Two texts start empty. The "model, one" entry is filled in the loop; the last stays empty,
    // so its query is the whole book.
    const std::vector<Search> searches = {
        {"two-character name", QStringLiteral("王芳")},
        {"surname alone", QStringLiteral("李")},
        {"phone's last four digits", QStringLiteral("5678")},
        {"a whole phone number", QStringLiteral("13912345678")},
        {"number's day", QStringLiteral("PC1-20230615")},
        {"model, common", QStringLiteral("plus")},
        {"model, one of 3,600", QString()}, // filled below
        {"note word", QStringLiteral("网吧")},
        {"name and model", QStringLiteral("张 华硕")},
        {"nothing matches", QStringLiteral("不存在的客户")},
        {"everything, newest first", QString()},
    };
    std::printf("quote book: %lld revisions, %.1f MB file (machine shared: figures are upper bounds)\n",
                static_cast<long long>(count), double(bytes) / 1e6);
    std::printf("  open with quick_check        %8.1f ms\n", openMs);
    std::printf("  save one quote               p50 %6.2f ms   p99 %6.2f ms   max %6.2f ms   (goal p99 <= 5 ms)\n",
                percentile(saveMs, 0.5), percentile(saveMs, 0.99), percentile(saveMs, 1.0));
    std::printf("  save, its thread's CPU time  p50 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n",
                percentile(saveCpuMs, 0.5), percentile(saveCpuMs, 0.99), percentile(saveCpuMs, 1.0));
    double worstMedian = 0;
    // Taken by value, so filling in the text leaves the const list unchanged.
    for (Search s : searches) {
        if (QByteArray(s.what).startsWith("model, one"))
            s.text = fromGbk(catalogue.parts[4][17].model);
        if (!only.isEmpty() && !QByteArray(s.what).contains(only))
            continue;
        std::vector<double> ms;
        size_t rows = 0;
        for (int i = 0; i < (only.isEmpty() ? 20 : 200); ++i) {
            timer.restart();
            // The first page: offset 0, at most 50 rows.
            const QuotePage page = book.search(QuoteQuery(s.text), 0, 50);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Keeps the row count of the last run only.
            rows = page.rows.size();
        }
        std::printf("  search: %-26s median %6.2f ms   max %6.2f ms   %zu rows   (goal <= 30 ms)\n", s.what,
                    percentile(ms, 0.5), percentile(ms, 1.0), rows);
        // Collected for every search that ran, but printed only when none were filtered out.
        worstMedian = std::max(worstMedian, percentile(ms, 0.5));
    }
    if (only.isEmpty())
        std::printf("  search, the slowest text's median: %.2f ms (goal <= 30 ms)\n", worstMedian);
    return 0;
}
