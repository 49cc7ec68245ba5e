// Times the quick find's search (findParts: one session, one LIKE statement, at most 200 rows) for a few
// typed texts on the large demo catalogue (127.0.0.1:1434 unless given): a text most models hold (the
// limit cuts the rows), one that one model holds, one that none holds (the whole category is read), and a
// platform's CPUs. Beside each, the mariadb command-line client running the same statement.
//   bench_part_search [host] [port] [account] [password] [runs]
#include "catalogue/catalogue_session.h"
#include "catalogue/part_search.h"
#include "model/gbk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The process environment that posix_spawnp hands to the client.
extern char** environ;

using namespace velnor;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// For even n it averages the two middle values: with 10 runs, (v[4]+v[5])/2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The client with the statement's bytes as they are (GBK), stdout to /dev/null. Exit status, or -1.
int runClient(const std::vector<std::string>& args) {
    // The pointers point into args' strings, so args must outlive the spawn. The const_cast only
    // meets the exec interface; nothing writes through it.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null. The client still reads every row, but nothing is printed.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks up "mariadb" on PATH.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn that could not start returns −1 without waiting.
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A client killed by a signal also gives −1. main treats any nonzero result as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A search to time: its category, the typed text, and a platform that is empty unless the case
// filters on one.
struct Case {
    const char* what;
    ComponentCategory category;
    QByteArray typed;
    QByteArray platform;
};

} // namespace

int main(int argc, char** argv) {
    const char* host = argc > 1 ? argv[1] : "127.0.0.1";
    const int port = argc > 2 ? std::atoi(argv[2]) : 1434;
    const char* account = argc > 3 ? argv[3] : "velnor_quote";
    const char* password = argc > 4 ? argv[4] : "shop_counter_reads";
    // At least one run, so median and min/max always have values.
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 10;

    initCatalogueLibrary();
    CatalogueThreadScope scope;
    const ConnectionSettings settings{host, account, password, port};
    // Checks that the server answers before timing anything. Its escape() also builds the
    // statement handed to the client.
    CatalogueSession probe = CatalogueSession::open(settings);
    if (!probe.isConnected()) {
        std::fprintf(stderr, "cannot connect to %s:%d as %s\n", host, port, account);
        return 1;
    }

    const Case cases[] = {
        {"most models (limit)", ComponentCategory::Yp, gbk("型号"), {}},
        {"one model", ComponentCategory::Yp, gbk("Bench10k 型号09999"), {}},
        {"no model", ComponentCategory::Yp, "zzzz", {}},
        {"CPUs of a platform", ComponentCategory::Cpu, "1", gbk("测试平台3 Socket-1003")},
    };
    std::printf("server %s:%d, %d runs each, interleaved; median (min, max) in ms\n", host, port, runs);
    for (const Case& c : cases) {
        // The LIKE pattern and the platform are escaped through the probe's session, then put into
        // the category's statement.
        const QByteArray statement =
            partSearchStatement(c.category, probe.escape(likeAnywhere(c.typed)), probe.escape(c.platform));
        // --no-defaults ignores option files; the gbk character set sends the statement's bytes as
        // they are; -N drops column names; -B gives batch output; zel_k is the database.
        const std::vector<std::string> client{"mariadb",
                                              "--no-defaults",
                                              "--host=" + std::string(host),
                                              "--port=" + std::to_string(port),
                                              "--user=" + std::string(account),
                                              "--password=" + std::string(password),
                                              "--default-character-set=gbk",
                                              "-N",
                                              "-B",
                                              "zel_k",
                                              "-e",
                                              statement.toStdString()};
        std::vector<double> searchMs, clientMs;
        size_t rows = 0;
        // Each run times findParts and then the client, interleaved, so a change in server load
        // during the bench falls on both alike.
        for (int i = 0; i < runs; ++i) {
            auto start = Clock::now();
            // Only the last run's row count is printed.
            rows = findParts(settings, c.category, c.typed, c.platform).size();
            searchMs.push_back(msSince(start));
            start = Clock::now();
            // A failing client ends the bench, so a broken statement is never timed.
            if (runClient(client) != 0) {
                std::fprintf(stderr, "the mariadb client failed\n");
                return 1;
            }
            clientMs.push_back(msSince(start));
        }
        std::printf("%-22s %3zu rows  findParts %7.2f (%.2f, %.2f)  mariadb client %7.2f (%.2f, %.2f)\n", c.what, rows,
                    median(searchMs), *std::min_element(searchMs.begin(), searchMs.end()),
                    *std::max_element(searchMs.begin(), searchMs.end()), median(clientMs),
                    *std::min_element(clientMs.begin(), clientMs.end()),
                    *std::max_element(clientMs.begin(), clientMs.end()));
    }
    // The probe session is closed by hand once every case has run.
    probe.close();
    return 0;
}
