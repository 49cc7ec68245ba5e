// The shared quote book on one MariaDB server (started by bench/run, or given as HOST:PORT):
//   - a counter whose server was away sends its 1,000 queued quotes in one round once the server is back;
//   - a new counter of a shared book holding 100,000 quotes brings its local copy in step (one round, all
//     fetched into its local book), as the window's book holds the copy and as velnor --quotes-csv does.
// The rounds run here on the main thread as the sync's worker runs them; the window does not take part.
//
// Usage: bench_shared_book HOST:PORT [ACCOUNT PASSWORD]   (the book's account of tests/book/shared/accounts.sql
// by default; its database is emptied first)
#include "book/book_maintenance.h"
#include "book/book_sync.h"
#include "book/quote_store_copy.h"
#include "book_sample.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <mysql.h>

#include <cstdio>
#include <ctime>
#include <optional>

using namespace velnor;

namespace {

bool run(MYSQL* db, const QByteArray& statement) {
    if (mysql_real_query(db, statement.constData(), statement.size()) != 0) {
        std::fprintf(stderr, "bench_shared_book: %s: %s\n", statement.left(80).constData(), mysql_error(db));
        return false;
    }
    return true;
}

// The book grown from the quotes already in it, by copies under other counters' codes (server-side, so that
// making 100,000 quotes takes seconds): `copies` more of each.
bool growBook(const ConnectionSettings& c, const QByteArray& host, int port, int copies) {
    MYSQL* db = mysql_init(nullptr);
    bool ok = mysql_real_connect(db, host.constData(), c.account.constData(), c.password.constData(), "velnor_quotes",
                                 unsigned(port), nullptr, 0) != nullptr;
    if (!ok)
        std::fprintf(stderr, "bench_shared_book: %s\n", mysql_error(db));
    for (int n = 1; ok && n <= copies; ++n) {
        const QByteArray code = "BX" + QByteArray::number(n);
        ok = run(db, "INSERT INTO quote_revision (id, base_number, revision, counter, created_ms, changed_ms, "
                     "valid_until, customer_name, customer_phone, note, status, decline_reason, cost_total, "
                     "retail_total, profit, capitals, packed_lines, content_hash, deleted, stored_us) "
                     "SELECT UUID(), CONCAT('" +
                         code + "', SUBSTRING(base_number, LOCATE('-', base_number))), revision, '" + code +
                         "', created_ms, changed_ms, valid_until, customer_name, customer_phone, note, status, "
                         "decline_reason, cost_total, retail_total, profit, capitals, packed_lines, content_hash, "
                         "deleted, stored_us + " +
                         QByteArray::number(n) + " FROM quote_revision WHERE counter = 'BA'");
    }
    mysql_close(db);
    return ok;
}

// The CPU time of this process: on a shared machine the part of the wall time that is this program's own.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time of the calling thread: the round's own thread, which stores what another thread fetches.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::unique_ptr<QuoteStoreCopy> counterBook(const QString& path, const StoreOptions& options = {}) {
    QString error;
    auto copy = QuoteStoreCopy::open(path, options, &error);
    if (!copy)
        std::fprintf(stderr, "bench_shared_book: %s: %s\n", qPrintable(path), qPrintable(error));
    return copy;
}

struct Fill {
    double ms = 0;
    double cpuMs = 0;
    double storingCpuMs = 0;
    qint64 fetched = 0;
};

// One round bringing a new counter's copy in step, on this thread, as the sync's worker runs it.
std::optional<Fill> fill(QuoteStoreCopy& copy, const SharedBookSettings& settings, qint64 expected) {
    const double cpuBefore = processCpuMs();
    const double storingBefore = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    const SyncResult fetched = syncOnce(copy, settings);
    Fill f{double(timer.nsecsElapsed()) / 1e6, processCpuMs() - cpuBefore, threadCpuMs() - storingBefore,
           qint64(fetched.fetched)};
    const qint64 held = copy.store().revisionCount();
    if (!fetched.finished || held != expected) {
        std::fprintf(stderr, "bench_shared_book: the copy holds %lld: %s\n", held, qPrintable(fetched.status.reason));
        return std::nullopt;
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: bench_shared_book HOST:PORT [ACCOUNT PASSWORD]\n");
        return 2;
    }
    initCatalogueLibrary();
    const QByteArray hostPort = argv[1];
    const qsizetype colon = hostPort.lastIndexOf(':');
    SharedBookSettings settings;
    settings.connection.host = hostPort;
    settings.connection.account = argc == 4 ? QByteArray(argv[2]) : QByteArray("velnor_book");
    settings.connection.password = argc == 4 ? QByteArray(argv[3]) : QByteArray("counters_share_one_book");
    {
        MYSQL* db = mysql_init(nullptr);
        if (!mysql_real_connect(db, hostPort.left(colon).constData(), settings.connection.account.constData(),
                                settings.connection.password.constData(), "velnor_quotes",
                                hostPort.mid(colon + 1).toUInt(), nullptr, 0) ||
            (mysql_query(db, "DELETE FROM quote_revision") != 0 && mysql_errno(db) != 1146 /* no table yet */)) {
            std::fprintf(stderr, "bench_shared_book: cannot empty the book on %s: %s\n", hostPort.constData(),
                         mysql_error(db));
            mysql_close(db);
            return 1;
        }
        mysql_close(db);
    }
    QTemporaryDir dir;

    // 1,000 quotes saved while the server was away, waiting in the counter's book.
    constexpr int kQueued = 1000;
    auto sender = counterBook(dir.filePath(QStringLiteral("sender.sqlite")));
    if (!sender)
        return 1;
    {
        const benchmark::SampleCatalogue catalogue = benchmark::sampleCatalogue(300, 7);
        QRandomGenerator random(11);
        for (int i = 0; i < kQueued; ++i) {
            QuoteRecord record = benchmark::sampleRecord(catalogue, random, "BA");
            if (!sender->store().addQuote(record)) {
                std::fprintf(stderr, "bench_shared_book: %s\n", qPrintable(sender->store().problem().message));
                return 1;
            }
        }
    }
    // The schema made beforehand, as it is by the time a server comes back: the round measured sends only.
    {
        auto empty = counterBook(dir.filePath(QStringLiteral("first.sqlite")));
        if (!empty || !syncOnce(*empty, settings).finished) {
            std::fprintf(stderr, "bench_shared_book: the book on %s does not answer\n", hostPort.constData());
            return 1;
        }
    }
    QElapsedTimer timer;
    timer.start();
    const SyncResult sent = syncOnce(*sender, settings);
    const double sendMs = double(timer.nsecsElapsed()) / 1e6;
    if (!sent.finished || sent.sent != kQueued) {
        std::fprintf(stderr, "bench_shared_book: sent %lld of %d: %s\n", qint64(sent.sent), kQueued,
                     qPrintable(sent.status.reason));
        return 1;
    }
    std::printf("send %d queued quotes to one server: %.1f ms, %.1f quotes a second\n", kQueued, sendMs,
                kQueued * 1000.0 / sendMs);

    // 100,000 quotes in the shared book; a counter that has none of them.
    constexpr int kCopies = 99;
    if (!growBook(settings.connection, hostPort.left(colon), hostPort.mid(colon + 1).toInt(), kCopies))
        return 1;
    const qint64 expected = qint64(kQueued) * (kCopies + 1);
    {
        // As the window's book holds its copy: its flusher, on a thread of its own, syncs and checkpoints what
        // the round wrote once the round is over.
        StoreOptions options;
        options.autoCheckpoint = false;
        const QString path = dir.filePath(QStringLiteral("newcomer.sqlite"));
        auto newcomer = counterBook(path, options);
        if (!newcomer)
            return 1;
        BookFlusher flusher(path);
        const std::optional<Fill> f = fill(*newcomer, settings, expected);
        if (!f)
            return 1;
        flusher.request();
        std::printf("copy in step with a book of %lld quotes: %.1f ms (%lld fetched; this process's CPU time %.1f "
                    "ms, the storing thread's %.1f ms)\n",
                    expected, f->ms, f->fetched, f->cpuMs, f->storingCpuMs);
    }
    {
        // As velnor --quotes-csv holds it: the round checkpoints its own writes.
        auto alone = counterBook(dir.filePath(QStringLiteral("alone.sqlite")));
        if (!alone)
            return 1;
        const std::optional<Fill> f = fill(*alone, settings, expected);
        if (!f)
            return 1;
        std::printf("copy in step without a window, the round checkpointing: %.1f ms (the storing thread's %.1f "
                    "ms)\n",
                    f->ms, f->storingCpuMs);
    }

    // Its peer: the same pages fetched and decoded alone, nothing stored (what the server and the network cost).
    {
        CatalogueSession session = openSharedBook(settings);
        timer.restart();
        FetchCursor cursor;
        qint64 rows = 0;
        for (;;) {
            const FetchedPage page = fetchPage(session, cursor, 2000);
            if (page.error) {
                std::fprintf(stderr, "bench_shared_book: fetching alone failed\n");
                return 1;
            }
            rows += qint64(page.revisions.size());
            if (!page.next)
                break;
            cursor = *page.next;
        }
        std::printf("the same %lld quotes fetched alone, nothing stored: %.1f ms\n", rows,
                    double(timer.nsecsElapsed()) / 1e6);
    }
    return 0;
}
