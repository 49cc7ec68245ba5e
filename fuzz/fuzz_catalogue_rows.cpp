// Reading catalogue rows: the loads of catalogue_queries driven through the client-call table
// (catalogue_client.h) against a fake server whose result sets come from the input: any column names
// (the wanted ones, other cases, duplicates, empty), any number of rows, values NULL or any bytes with NUL
// bytes among them, and failures at connect, statement or result.
//
// What must hold: a load gives exactly the rows of its result, each wanted field the value of the first
// column of exactly that name cut at its first NUL (empty for NULL or a missing column); no rows and the
// failure handed on when something failed; every result freed and every connection closed once.

#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "model/categories.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace velnor;

// Every entry of the table is replaced below; one more entry needs a fake here before it can be used.
static_assert(sizeof(CatalogueClient) == 19 * sizeof(void*), "fuzz_catalogue_rows: fake the new client call");

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_catalogue_rows: %s\n", what);
    std::abort();
}

// ---- The fake server

struct FakeResult {
    std::vector<std::string> names;
    std::vector<MYSQL_FIELD> fields;
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::vector<std::vector<char*>> rowPointers;
    std::vector<std::vector<unsigned long>> lengths;
    size_t cursor = 0;             // next row to fetch; rows.size() past the end
    std::optional<size_t> current; // the row last fetched, until the cursor is moved
    bool freed = false;

    // Pointers into the strings, once the strings will not move any more.
    void seal() {
        fields.assign(names.size(), MYSQL_FIELD{});
        for (size_t i = 0; i < names.size(); ++i) {
            fields[i].name = names[i].data();
            fields[i].name_length = static_cast<unsigned int>(names[i].size());
        }
        for (auto& row : rows) {
            std::vector<char*> pointers;
            std::vector<unsigned long> rowLengths;
            for (auto& value : row) {
                pointers.push_back(value ? value->data() : nullptr);
                rowLengths.push_back(value ? static_cast<unsigned long>(value->size()) : 0);
            }
            rowPointers.push_back(std::move(pointers));
            lengths.push_back(std::move(rowLengths));
        }
    }
};

struct Planned {
    bool queryFails = false;
    bool noResult = false;    // the statement yields no result set
    bool resultFails = false; // the connection broke while the rows came in
    std::shared_ptr<FakeResult> result;
};

struct Server {
    bool connectFails = false;
    std::deque<Planned> statements; // one per statement, in order
    MYSQL handle{};                 // only its address is used
    int openHandles = 0;
    int liveResults = 0;
    unsigned int lastError = 0;
    std::vector<std::shared_ptr<FakeResult>> results; // kept until the end, to check they were freed
    std::vector<std::string> statementsSeen;
};

Server* g_server = nullptr;

FakeResult* fake(MYSQL_RES* result) {
    auto* r = reinterpret_cast<FakeResult*>(result);
    if (r->freed) {
        fail("a result is used after it was freed");
    }
    return r;
}

MYSQL* fakeInit(MYSQL*) {
    ++g_server->openHandles; // mysql_close releases it, connected or not
    return &g_server->handle;
}
int fakeOptions(MYSQL*, enum mysql_option, const void*) {
    return 0;
}
MYSQL* fakeConnect(MYSQL* m, const char*, const char*, const char*, const char* db, unsigned int, const char*,
                   unsigned long) {
    if (db == nullptr || std::strcmp(db, "zel_k") != 0) {
        fail("a load connects to another database");
    }
    if (g_server->connectFails) {
        g_server->lastError = 2003;
        return nullptr;
    }
    return m;
}
unsigned long fakeEscape(MYSQL*, char* to, const char* from, unsigned long length) {
    unsigned long n = 0;
    for (unsigned long i = 0; i < length; ++i) {
        if (from[i] == '\'' || from[i] == '\\') {
            to[n++] = '\\';
        }
        to[n++] = from[i];
    }
    to[n] = 0;
    return n;
}
int fakeQuery(MYSQL*, const char* statement, unsigned long length) {
    g_server->statementsSeen.emplace_back(statement, length);
    if (g_server->statements.empty()) {
        fail("a load sends more statements than it should");
    }
    if (g_server->statements.front().queryFails) {
        g_server->lastError = 1146; // the statement is rejected; its plan goes with the next store_result
        return 1;
    }
    g_server->lastError = 0;
    return 0;
}
MYSQL_RES* fakeStore(MYSQL*) {
    if (g_server->statements.empty()) {
        fail("a result is taken without a statement");
    }
    Planned planned = g_server->statements.front();
    g_server->statements.pop_front();
    if (planned.queryFails) {
        g_server->lastError = 2014; // commands out of sync: there is no result to store
        return nullptr;
    }
    if (planned.resultFails) {
        g_server->lastError = 2013;
        return nullptr;
    }
    if (planned.noResult) {
        g_server->lastError = 0;
        return nullptr;
    }
    ++g_server->liveResults;
    g_server->results.push_back(planned.result);
    return reinterpret_cast<MYSQL_RES*>(planned.result.get());
}
my_ulonglong fakeNumRows(MYSQL_RES* r) {
    return fake(r)->rows.size();
}
void fakeDataSeek(MYSQL_RES* r, unsigned long long offset) {
    FakeResult* f = fake(r);
    f->cursor = offset < f->rows.size() ? size_t(offset) : f->rows.size();
    f->current.reset();
}
unsigned int fakeNumFields(MYSQL_RES* r) {
    return static_cast<unsigned int>(fake(r)->fields.size());
}
MYSQL_FIELD* fakeFetchFields(MYSQL_RES* r) {
    return fake(r)->fields.data();
}
MYSQL_ROW_OFFSET fakeRowTell(MYSQL_RES* r) {
    return reinterpret_cast<MYSQL_ROW_OFFSET>(fake(r)->cursor + 1);
}
MYSQL_ROW_OFFSET fakeRowSeek(MYSQL_RES* r, MYSQL_ROW_OFFSET offset) {
    FakeResult* f = fake(r);
    const auto previous = reinterpret_cast<MYSQL_ROW_OFFSET>(f->cursor + 1);
    const auto to = reinterpret_cast<size_t>(offset);
    if (to == 0 || to - 1 > f->rows.size()) {
        fail("a row offset that row_tell never gave");
    }
    f->cursor = to - 1;
    f->current.reset();
    return previous;
}
MYSQL_ROW fakeFetchRow(MYSQL_RES* r) {
    FakeResult* f = fake(r);
    if (f->cursor >= f->rows.size()) {
        f->current.reset();
        return nullptr;
    }
    f->current = f->cursor++;
    return f->rowPointers[*f->current].data();
}
unsigned long* fakeFetchLengths(MYSQL_RES* r) {
    FakeResult* f = fake(r);
    return f->current ? f->lengths[*f->current].data() : nullptr;
}
void fakeFree(MYSQL_RES* r) {
    fake(r)->freed = true;
    --g_server->liveResults;
}
void fakeClose(MYSQL* m) {
    if (m != &g_server->handle) {
        fail("closing a handle that was never opened");
    }
    --g_server->openHandles;
}
unsigned int fakeErrno(MYSQL*) {
    return g_server->lastError;
}
const char* fakeError(MYSQL*) {
    return g_server->lastError ? "fake server error" : "";
}
// No descriptor: the load watchdog then has nothing to cut, and no fuzzed load comes near its limit.
my_socket fakeSocket(MYSQL*) {
    return -1;
}

void installFakes() {
    CatalogueClient& c = catalogueClient();
    c.init = fakeInit;
    c.options = fakeOptions;
    c.realConnect = fakeConnect;
    c.realEscapeString = fakeEscape;
    c.realQuery = fakeQuery;
    c.storeResult = fakeStore;
    c.numRows = fakeNumRows;
    c.dataSeek = fakeDataSeek;
    c.numFields = fakeNumFields;
    c.fetchFields = fakeFetchFields;
    c.rowTell = fakeRowTell;
    c.rowSeek = fakeRowSeek;
    c.fetchRow = fakeFetchRow;
    c.fetchLengths = fakeFetchLengths;
    c.freeResult = fakeFree;
    c.close = fakeClose;
    c.errorNumber = fakeErrno;
    c.errorText = fakeError;
    c.socket = fakeSocket;
}

// ---- Result sets from the input

const char* const kNames[] = {"Platform", "Brief", "brand", "jg", "model", "repair", "tp",  "cpujx",
                              "zbjx",     "xkjk",  "Brand", "JG", "sort",  "",       "tp ", "Model"};

std::string bytesFrom(FuzzedDataProvider& input, size_t max) {
    return input.ConsumeRandomLengthString(max);
}

std::shared_ptr<FakeResult> resultFrom(FuzzedDataProvider& input) {
    auto r = std::make_shared<FakeResult>();
    const size_t columns = input.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t c = 0; c < columns; ++c) {
        if (input.ConsumeIntegralInRange(0, 7) == 0) {
            r->names.push_back(bytesFrom(input, 12));
        } else {
            r->names.push_back(kNames[input.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]);
        }
    }
    const size_t rows = input.ConsumeIntegralInRange<size_t>(0, 40);
    for (size_t i = 0; i < rows && input.remaining_bytes() > 0; ++i) {
        std::vector<std::optional<std::string>> row;
        for (size_t c = 0; c < columns; ++c) {
            if (input.ConsumeIntegralInRange(0, 5) == 0) {
                row.push_back(std::nullopt);
            } else {
                row.push_back(bytesFrom(input, 24)); // may hold NUL bytes
            }
        }
        r->rows.push_back(std::move(row));
    }
    r->seal();
    return r;
}

Planned plannedFrom(FuzzedDataProvider& input) {
    Planned p;
    const int fault = input.ConsumeIntegralInRange(0, 15);
    p.queryFails = fault == 0;
    p.noResult = fault == 1;
    p.resultFails = fault == 2;
    p.result = resultFrom(input);
    return p;
}

// ---- What a load must give

// The first column named exactly `name`, in row `row`, cut at its first NUL; empty when NULL or missing.
QByteArray expectedField(const FakeResult& r, size_t row, const char* name) {
    for (size_t c = 0; c < r.names.size(); ++c) {
        if (r.names[c] == name) {
            const auto& value = r.rows[row][c];
            if (!value) {
                return {};
            }
            return QByteArray(value->c_str()); // up to the first NUL
        }
    }
    return {};
}

// Rows of the planned statement, or none when it fails.
bool delivers(const Planned& p, bool connected) {
    return connected && !p.queryFails && !p.noResult && !p.resultFails;
}

std::vector<ModelRow> expectedModels(const Planned& p, bool connected, int marks) {
    std::vector<ModelRow> rows;
    if (!delivers(p, connected)) {
        return rows;
    }
    for (size_t i = 0; i < p.result->rows.size(); ++i) {
        ModelRow row;
        row.price = expectedField(*p.result, i, "jg");
        row.model = expectedField(*p.result, i, "model");
        row.warranty = expectedField(*p.result, i, "repair");
        row.picture = expectedField(*p.result, i, "tp");
        if (marks == 1) {
            row.mark1 = expectedField(*p.result, i, "cpujx");
        } else if (marks == 2) {
            row.mark1 = expectedField(*p.result, i, "zbjx");
            row.mark2 = expectedField(*p.result, i, "xkjk");
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<QByteArray> expectedBrands(const Planned& p, bool connected) {
    std::vector<QByteArray> rows;
    if (delivers(p, connected)) {
        for (size_t i = 0; i < p.result->rows.size(); ++i) {
            rows.push_back(expectedField(*p.result, i, "brand"));
        }
    }
    return rows;
}

bool failed(const Planned& p, bool connected) {
    return !connected || p.queryFails || p.resultFails;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installFakes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Server server;
    g_server = &server;
    server.connectFails = input.ConsumeIntegralInRange(0, 15) == 0;
    const bool connected = !server.connectFails;
    const int load = input.ConsumeIntegralInRange(0, 4);
    const auto category = static_cast<ComponentCategory>(input.ConsumeIntegralInRange(0, kCategoryCount - 1));
    const std::string brand = bytesFrom(input, 16);
    const std::string platform = bytesFrom(input, 16);
    const Planned first = plannedFrom(input);
    const Planned second = plannedFrom(input);
    server.statements = {first, second};

    const ConnectionSettings settings{"127.0.0.1", "reader", "secret", 3306};
    std::optional<LoadError> error;
    bool anyFailure = failed(first, connected);
    switch (load) {
    case 0: {
        const auto rows = loadPlatforms(settings, &error);
        std::vector<PlatformRow> expected;
        if (delivers(first, connected)) {
            for (size_t i = 0; i < first.result->rows.size(); ++i) {
                expected.push_back(
                    {expectedField(*first.result, i, "Platform"), expectedField(*first.result, i, "Brief")});
            }
        }
        if (rows != expected) {
            fail("platform rows differ from the result");
        }
        break;
    }
    case 1:
        if (loadBrands(settings, category, &error) != expectedBrands(first, connected)) {
            fail("brand rows differ from the result");
        }
        break;
    case 2:
        if (loadModels(settings, category, QByteArray::fromStdString(brand), &error) !=
            expectedModels(first, connected, 0)) {
            fail("model rows differ from the result");
        }
        break;
    case 3: {
        std::optional<std::vector<QByteArray>> brands;
        const auto cpus = loadPlatformParts(
            settings, QByteArray::fromStdString(platform), [&](std::vector<QByteArray> b) { brands = std::move(b); },
            &error);
        if (!brands || *brands != expectedBrands(first, connected)) {
            fail("board brand rows differ from the first result");
        }
        // The second statement runs on the same connection, whatever became of the first.
        if (cpus != expectedModels(second, connected, 1)) {
            fail("CPU rows differ from the second result");
        }
        anyFailure = anyFailure || (connected && failed(second, connected));
        break;
    }
    default:
        if (loadBoards(settings, QByteArray::fromStdString(brand), QByteArray::fromStdString(platform), &error) !=
            expectedModels(first, connected, 2)) {
            fail("board rows differ from the result");
        }
        break;
    }

    if (error.has_value() != anyFailure) {
        fail(anyFailure ? "a failed load hands on no failure" : "a load that went well hands on a failure");
    }
    if (error && (error->host != "127.0.0.1" || error->port != 3306 || error->message.isEmpty())) {
        fail("the failure does not name the server and its message");
    }
    if (server.openHandles != 0) {
        fail("a connection was left open");
    }
    if (server.liveResults != 0) {
        fail("a result was not freed");
    }
    g_server = nullptr;
    return 0;
}
