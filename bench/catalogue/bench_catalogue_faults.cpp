// Catalogue loads under load and under faults, for the figures of the notes. Run by hand against a server:
//   bench_catalogue_faults burst  HOST PORT ACCOUNT PASSWORD COUNTERS [ROUNDS]
//       COUNTERS counters start at once: COUNTERS x 11 start-up loads released together, ROUNDS times.
//       Prints how many loads got their rows, the slowest load and the connect attempts the burst took.
//   bench_catalogue_faults wedged PORT ACCOUNT PASSWORD
//       Time until a load fails against a server that accepts and never answers, and against one that
//       falls silent after the statement (proxies on loopback in front of 127.0.0.1:PORT).
#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"

#include "fault_proxy.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace velnor;

namespace {

std::atomic<int> g_attempts{0};
CatalogueClient g_real;

MYSQL* countingConnect(MYSQL* m, const char* host, const char* user, const char* pw, const char* db, unsigned int port,
                       const char* socket, unsigned long flags) {
    ++g_attempts;
    return g_real.realConnect(m, host, user, pw, db, port, socket, flags);
}

int burst(const ConnectionSettings& settings, int counters, int rounds) {
    g_real = catalogueClient();
    catalogueClient().realConnect = countingConnect;
    const auto& categories = startupBrandOrder();
    const int perCounter = int(categories.size()) + 1;
    for (int round = 0; round < rounds; ++round) {
        const int loads = counters * perCounter;
        std::atomic<int> filled{0};
        std::atomic<long long> slowest{0};
        std::mutex failuresMutex;
        std::map<QByteArray, int> failures; // "[code] message" -> loads
        g_attempts = 0;
        std::latch ready(loads);
        std::vector<std::thread> threads;
        QElapsedTimer all;
        all.start();
        for (int i = 0; i < loads; ++i) {
            threads.emplace_back([&, i] {
                CatalogueThreadScope scope;
                ready.arrive_and_wait();
                QElapsedTimer clock;
                clock.start();
                const int kind = i % perCounter;
                std::optional<LoadError> error;
                const bool ok = kind == 0 ? !loadPlatforms(settings, &error).empty()
                                          : !loadBrands(settings, categories[size_t(kind - 1)], &error).empty();
                filled += ok ? 1 : 0;
                if (error) {
                    std::lock_guard lock(failuresMutex);
                    ++failures["[" + QByteArray::number(error->code) + "] " + error->message + " after " +
                               QByteArray::number(clock.elapsed() / 1000) + " s"];
                }
                long long ms = clock.elapsed();
                long long seen = slowest.load();
                while (ms > seen && !slowest.compare_exchange_weak(seen, ms)) {
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        std::printf("%d counters at once: %d of %d loads filled, %d connect attempts, slowest load %lld ms, "
                    "burst %lld ms\n",
                    counters, filled.load(), loads, g_attempts.load(), slowest.load(), (long long)all.elapsed());
        for (const auto& [what, count] : failures)
            std::printf("    %3d failed: %s\n", count, what.constData());
    }
    catalogueClient() = g_real;
    return 0;
}

int wedged(int port, const QByteArray& account, const QByteArray& password) {
    using testing::FaultProxy;
    FaultProxy mute(port, FaultProxy::Mode::NeverAnswer);
    FaultProxy silent(port, FaultProxy::Mode::SilentAfterStatement);
    const struct {
        const char* what;
        int port;
    } cases[] = {{"accepts and never answers", mute.port()}, {"silent after the statement", silent.port()}};
    for (const auto& c : cases) {
        const ConnectionSettings settings{"127.0.0.1", account, password, c.port};
        std::optional<LoadError> error;
        QElapsedTimer clock;
        clock.start();
        const size_t rows = loadBrands(settings, ComponentCategory::Xk, &error).size();
        std::printf("%-28s failed after %6lld ms with %zu rows: [%u] %s\n", c.what, (long long)clock.elapsed(), rows,
                    error ? error->code : 0u, error ? error->message.constData() : "no error");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    initCatalogueLibrary();
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "burst" && argc >= 7) {
        const ConnectionSettings settings{argv[2], argv[4], argv[5], std::atoi(argv[3])};
        return burst(settings, std::atoi(argv[6]), argc > 7 ? std::max(1, std::atoi(argv[7])) : 1);
    }
    if (mode == "wedged" && argc >= 5) {
        return wedged(std::atoi(argv[2]), argv[3], argv[4]);
    }
    std::fprintf(stderr, "usage: bench_catalogue_faults burst HOST PORT ACCOUNT PASSWORD COUNTERS [ROUNDS]\n"
                         "       bench_catalogue_faults wedged PORT ACCOUNT PASSWORD\n");
    return 2;
}
