// HTTP requests in a real run against a local server: the game's code starts
// them, and its asynchronous HTTP event reads each result from async_load.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/mutex.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/http/http_client.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/io/http/http_test_server.h"
#include "tests/io/support/io_game.h"

namespace {

// One asynchronous HTTP event as the game saw it: every key of async_load,
// numbers and texts as text, and the response header map's pairs.
struct Event {
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> headers;
    double Num(const std::string& key) const { return values.count(key) ? std::stod(values.at(key)) : -99; }
    std::string Text(const std::string& key) const { return values.count(key) ? values.at(key) : "<absent>"; }
};

std::string TextOf(const RValue& v) {
    if (v.Kind() == VALUE_STRING) return RValue_GetRefString(&v);
    return std::to_string(v.real);
}

// A port where nothing listens.
int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

class HttpTest : public io_test::GameRun {
  protected:
    // The game: one watcher whose create code runs `create` and whose HTTP
    // event records async_load.
    void StartGame(io_test::Body create = nullptr) {
        // A proxy set in the environment must not take the local server's requests.
        setenv("no_proxy", "127.0.0.1,127.0.0.2", 1);
        const int32_t on_event = Code([this](CInstance*) {
            const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            ASSERT_NE(map, nullptr);
            Event event;
            map->ForEach([&](const DsMapEntry& e) { event.values[TextOf(e.key)] = TextOf(e.value); });
            if (event.values.count("response_headers")) {
                const CDS_Map* headers = GetDsMap(int32_t(event.Num("response_headers")));
                ASSERT_NE(headers, nullptr);
                headers->ForEach(
                    [&](const DsMapEntry& e) { event.headers[TextOf(e.key)] = TextOf(e.value); });
            }
            (event.Num("status") == 1 ? progress : finals).push_back(event);
        });
        std::vector<datapack::ObjectEvent> events = {{ev_other, 62, on_event}};
        if (create) events.push_back({ev_create, 0, Code(std::move(create))});
        StartWithWatcher(std::move(events));
    }
    void TearDown() override {
        GameRun::TearDown();
        // The end of the run stopped every worker.
        EXPECT_EQ(HTTP_RunningThreads(), 0);
    }

    // Steps frames until `count` final events came (at most ~10 s).
    void WaitForFinals(size_t count) {
        for (int i = 0; i < 2000 && finals.size() < count; ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(finals.size(), count);
    }
    const Event& FinalOf(double id) {
        for (const Event& e : finals)
            if (e.Num("id") == id) return e;
        static const Event none;
        ADD_FAILURE() << "no final event for request " << id;
        return none;
    }
    static double Get(const std::string& url) { return Call("http_get", {S(url)}).Num(); }

    http_test::Server server;
    std::vector<Event> progress, finals;
    io_test::Recorder recorder;
};

TEST_F(HttpTest, TheGamesCodeGetsEachResultInItsHttpEvent) {
    double hello = -1;
    StartGame([&](CInstance*) { hello = Get(server.Url("/hello")); });
    ASSERT_GE(hello, 0);
    WaitForFinals(1);
    const Event& e = finals[0];
    EXPECT_EQ(e.Num("id"), hello);
    EXPECT_EQ(e.Text("url"), server.Url("/hello"));
    EXPECT_EQ(e.Text("result"), "hello world");
    EXPECT_EQ(e.Num("status"), 0);
    EXPECT_EQ(e.Num("http_status"), 200);
    EXPECT_EQ(e.Text("contentLength"), "<absent>"); // a text result has no sizes
    EXPECT_EQ(e.headers.at("X-Twice"), "first");    // the first of a repeated header wins
    EXPECT_EQ(e.headers.at("Content-Length"), "11");
    EXPECT_EQ(g_AsyncLoadMap, -1);
    // The result map and the header map are gone after the event.
    EXPECT_EQ(GetDsMap(int32_t(e.Num("response_headers"))), nullptr);
    // The request went out as a GET naming no accepted types.
    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request.rfind("GET /hello HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("Accept:"), std::string::npos) << request;
}

TEST_F(HttpTest, EveryOutcomeEndsInOneFinalEvent) {
    StartGame();
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
    struct Case {
        std::string url;
        double status, http_status;
        std::string result;
    };
    const std::vector<Case> cases = {
        {server.Url("/redirect"), 0, 200, "hello world"}, // followed
        {server.Url("/missing"), 0, 404, "nope"},         // an error page is still a body
        {server.Url("/close"), -1, 200, ""},              // no answer: nothing received
        {refused, -1, 200, ""},                           // nobody listens
        {"http://", -1, 200, ""},                         // no host
    };
    std::vector<double> ids;
    for (const Case& c : cases)
        ids.push_back(Get(c.url));
    // Not http or https (the scheme as written): -1 and no event.
    for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/", "127.0.0.1"})
        EXPECT_EQ(Get(url), -1) << url;
    EXPECT_EQ(Call("http_post_string", {S("Https://x/"), S("a=1")}).Num(), -1);
    // Ids are consecutive.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[0] + double(i));
    WaitForFinals(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Event& e = FinalOf(ids[i]);
        EXPECT_EQ(e.Num("status"), cases[i].status) << cases[i].url;
        EXPECT_EQ(e.Num("http_status"), cases[i].http_status) << cases[i].url;
        EXPECT_EQ(e.Text("result"), cases[i].result) << cases[i].url;
    }
    Frames(2);
    EXPECT_EQ(finals.size(), cases.size());
}

TEST_F(HttpTest, ADownloadReportsProgressUntilItEnds) {
    StartGame();
    const double id = Get(server.Url("/slow"));
    // The first part arrives while the server holds the rest back.
    auto part_one_seen = [&] { return !progress.empty() && progress.back().Num("sizeDownloaded") == 5; };
    for (int i = 0; i < 2000 && !part_one_seen(); ++i) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(part_one_seen());
    const Event& p = progress.back();
    EXPECT_EQ(p.Num("id"), id);
    EXPECT_EQ(p.Text("url"), server.Url("/slow"));
    EXPECT_EQ(p.Num("contentLength"), -1); // no Content-Length sent
    EXPECT_TRUE(finals.empty());
    server.Release();
    WaitForFinals(1);
    EXPECT_EQ(finals[0].Text("result"), "part1part2");
    EXPECT_EQ(finals[0].Num("id"), id);
    // A request still waiting for its answer when the run ends is stopped
    // (checked after the run).
    Get(server.Url("/stall"));
    Frames(1);
}

// A request handed back in a pass makes the walk start again at the head of
// the request list: a download still in progress that stands before it (a
// newer request) is reported once more in that frame.
TEST_F(HttpTest, ADownloadBeforeAFinishedRequestIsReportedAgainInItsFrame) {
    StartGame();
    const double held = Get(server.Url("/hold"));
    const double drip = Get(server.Url("/drip")); // linked before /hold
    auto progress_of = [&](double id) {
        return std::count_if(progress.begin(), progress.end(),
                             [&](const Event& e) { return e.Num("id") == id; });
    };
    for (int i = 0; i < 2000 && progress_of(drip) == 0; ++i) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(progress_of(drip), 0);
    // A frame with /hold still waiting reports the download once.
    size_t before = size_t(progress_of(drip));
    Frames(1);
    EXPECT_EQ(size_t(progress_of(drip)), before + 1);
    EXPECT_TRUE(finals.empty());
    // /hold answers: the frame that hands it back reports the download
    // twice, once before /hold is handed back and once after.
    server.Release();
    size_t in_that_frame = 0;
    for (int i = 0; i < 2000 && finals.empty(); ++i) {
        before = size_t(progress_of(drip));
        Frames(1);
        in_that_frame = size_t(progress_of(drip)) - before;
        if (finals.empty()) EXPECT_EQ(in_that_frame, 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].Num("id"), held);
    EXPECT_EQ(in_that_frame, 2u);
}

TEST_F(HttpTest, RequestBodiesHeadersAndBufferResults) {
    StartGame();
    const double header_map = Call("ds_map_create").Num();
    Call("ds_map_add", {N(header_map), S("Content-Length"), N(40)});
    Call("ds_map_add", {N(header_map), S("X-Game"), N(7)});
    const double body = Call("buffer_create", {N(100), N(0), N(1)}).Num();
    for (int i = 0; i < 100; ++i)
        Call("buffer_write", {N(body), N(1), N('A' + i % 26)});
    const double shortened =
        Call("http_request", {S(server.Url("/echo")), S("PUT"), N(header_map), N(body)}).Num();
    // A map id that names no map sends no extra header; a text body is sent.
    const double text = Call("http_request", {S(server.Url("/echo")), S("POST"), N(999), S("k=v")}).Num();
    // An empty buffer receives the response at its position.
    const double receiver = Call("buffer_create", {N(4), N(1), N(1)}).Num();
    Call("buffer_seek", {N(receiver), N(0), N(1)});
    const double into_buffer =
        Call("http_request", {S(server.Url("/big")), S("GET"), N(-1), N(receiver)}).Num();
    // A form body larger than the 128 KB receive block goes whole.
    const std::string form(200000, 'f');
    const double posted = Call("http_post_string", {S(server.Url("/echo")), S(form)}).Num();
    WaitForFinals(4);

    const std::string sent = FinalOf(shortened).Text("result");
    EXPECT_EQ(sent.rfind("PUT /echo HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nContent-Length: 40\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nX-Game: 7\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN");

    const std::string with_text = FinalOf(text).Text("result");
    EXPECT_EQ(with_text.rfind("POST /echo HTTP/1.1\r\n", 0), 0u) << with_text;
    EXPECT_EQ(with_text.find("X-Game"), std::string::npos);
    EXPECT_EQ(with_text.substr(with_text.find("\r\n\r\n") + 4), "k=v");

    const Event& big = FinalOf(into_buffer);
    EXPECT_EQ(big.Num("status"), 0);
    EXPECT_EQ(big.Num("contentLength"), double(http_test::kBigSize));
    EXPECT_EQ(big.Num("sizeDownloaded"), double(http_test::kBigSize));
    EXPECT_EQ(big.Num("result"), double(1 + http_test::kBigSize)); // the position after them
    IBuffer* b = Buffer_Get(int32_t(receiver));
    ASSERT_NE(b, nullptr);
    ASSERT_GE(b->Size(), int32_t(1 + http_test::kBigSize));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->Data()), 4), std::string("\0abc", 4));
    EXPECT_EQ(b->Data()[http_test::kBigSize], uint8_t('a' + (http_test::kBigSize - 1) % 26));

    const std::string echoed = FinalOf(posted).Text("result");
    EXPECT_NE(echoed.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(echoed.substr(echoed.find("\r\n\r\n") + 4), form);
}

TEST_F(HttpTest, AFileDownloadLandsInTheSaveArea) {
    StartGame();
    struct Case {
        std::string url, name;
        double status;
        std::string result;
        bool written;
    };
    const std::vector<Case> cases = {
        {server.Url("/hello"), "downloads/hello.txt", 0, Save("downloads/hello.txt"), true},
        {server.Url("/close"), "downloads/cut.txt", -1, Save("downloads/cut.txt"), false}, // failed: no file
        {server.Url("/hello"), "../outside.txt", -1, "", false}, // outside the save area: refused
    };
    std::vector<double> ids;
    for (const Case& c : cases)
        ids.push_back(Call("http_get_file", {S(c.url), S(c.name)}).Num());
    WaitForFinals(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Event& e = FinalOf(ids[i]);
        EXPECT_EQ(e.Num("status"), cases[i].status) << cases[i].name;
        EXPECT_EQ(e.Text("result"), cases[i].result) << cases[i].name;
        EXPECT_EQ(std::filesystem::exists(Save(cases[i].name)), cases[i].written) << cases[i].name;
    }
    EXPECT_EQ(io_test::ReadFile(Save("downloads/hello.txt")), "hello world");
    // A download still waiting for its answer when the game ends writes
    // nothing, and its request goes with the path it held (the leak check of
    // the sanitizer build sees it).
    Call("http_get_file", {S(server.Url("/hold")), S("downloads/held.txt")});
    Frames(2);
    EXPECT_FALSE(std::filesystem::exists(Save("downloads/held.txt")));
    // Cross-origin settings are not kept.
    Call("http_set_request_crossorigin", {S("use-credentials")});
    EXPECT_EQ(Call("http_get_request_crossorigin").Text(), "");
}

TEST_F(HttpTest, TheNinthRequestWaitsForAFreeWorker) {
    StartGame();
    // Half the workers for each of two hosts: neither passes its share.
    http_test::Server other("127.0.0.2");
    std::vector<double> ids;
    for (int i = 0; i < kHttpMaxThreads; ++i)
        ids.push_back(Get((i % 2 == 0 ? server : other).Url("/hold")));
    const double waiting = Call("http_post_string", {S(server.Url("/echo")), S("late=1")}).Num();
    EXPECT_EQ(HTTP_RunningThreads(), kHttpMaxThreads);
    {
        MutexGuard lock(Async_HttpMutex());
        ASSERT_NE(Async_Find(int32_t(waiting)), nullptr);
        EXPECT_EQ(Async_Find(int32_t(waiting))->status, kHttpStatusWaitingPost);
    }
    Frames(3);
    EXPECT_TRUE(finals.empty());
    server.Release();
    other.Release();
    WaitForFinals(ids.size() + 1);
    EXPECT_EQ(FinalOf(waiting).Text("result").substr(FinalOf(waiting).Text("result").find("\r\n\r\n") + 4),
              "late=1");
    for (double id : ids)
        EXPECT_EQ(FinalOf(id).Text("result"), "held");
}

// Requests to one host that does not answer take at most their host's
// share of the workers: a request to another host starts at once and ends
// while they hang; the held ones wait their turn and end too.
TEST_F(HttpTest, OneHostCannotHoldEveryWorker) {
    StartGame();
    http_test::Server other("127.0.0.2");
    std::vector<double> held;
    for (int i = 0; i < kHttpMaxThreads; ++i)
        held.push_back(Get(server.Url("/hold")));
    EXPECT_EQ(HTTP_RunningThreads(), kHttpMaxThreadsPerHost);
    const double healthy = Get(other.Url("/hello"));
    EXPECT_EQ(HTTP_RunningThreads(), kHttpMaxThreadsPerHost + 1);
    WaitForFinals(1);
    EXPECT_EQ(finals[0].Num("id"), healthy);
    EXPECT_EQ(finals[0].Text("result"), "hello world");
    server.Release();
    WaitForFinals(held.size() + 1);
    for (double id : held)
        EXPECT_EQ(FinalOf(id).Text("result"), "held");
}

// A peer that sends too slowly ends its request at the minimum rate, and
// one that sends fast but never stops ends it at the deadline (the options'
// HttpMinimumRate over HttpRateWindow, and HttpTimeout); each request ends
// with what came and its error on the debug console, and a normal request
// under the same settings is untouched.
TEST_F(HttpTest, SlowAndEndlessPeersEndAtTheRateAndTheDeadline) {
    io_test::WriteFile(Bundle("options.ini"),
                       "[Network]\nHttpTimeout=4000\nHttpMinimumRate=100\nHttpRateWindow=1\n");
    StartGame();
    const double drip = Get(server.Url("/drip"));
    const double endless = Get(server.Url("/endless"));
    const double normal = Get(server.Url("/hello"));
    WaitForFinals(3);
    EXPECT_EQ(FinalOf(drip).Text("result").find_first_not_of('d'), std::string::npos);
    EXPECT_EQ(FinalOf(endless).Text("result").find_first_not_of('e'), std::string::npos);
    EXPECT_EQ(FinalOf(normal).Num("status"), 0);
    EXPECT_EQ(FinalOf(normal).Text("result"), "hello world");
    const std::string debug = recorder.Debug();
    EXPECT_NE(debug.find("HttpError:InternetReadFile: Operation too slow. Less than 100 bytes/sec"),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("HttpError:InternetReadFile: Operation timed out after 4"), std::string::npos)
        << debug;
}

// A response larger than the ceiling (the options' HttpResponseLimit, and
// for a buffer result what a buffer may grow to) ends as a failed request,
// whether its length was announced or not: status -1, nothing of it kept.
TEST_F(HttpTest, AResponsePastTheCeilingEndsInTheErrorEvent) {
    io_test::WriteFile(Bundle("options.ini"), "[Network]\nHttpResponseLimit=100000\n");
    StartGame();
    const BufferLimits saved = g_BufferLimits;
    g_BufferLimits.max_size = 50000;
    const double announced = Get(server.Url("/big"));
    const double unsized = Get(server.Url("/unsized"));
    const double small = Get(server.Url("/hello"));
    // A HEAD answer announces a length it does not send: not past the ceiling.
    const double head = Call("http_request", {S(server.Url("/big")), S("HEAD"), N(-1), S("")}).Num();
    const double receiver = Call("buffer_create", {N(4), N(1), N(1)}).Num();
    const std::string fits(40000, 'f');
    server.Add("/fits", fits);
    server.Add("/over", std::string(60000, 'o'));
    const double into_buffer =
        Call("http_request", {S(server.Url("/over")), S("GET"), N(-1), N(receiver)}).Num();
    WaitForFinals(5);
    g_BufferLimits = saved;
    for (const double id : {announced, unsized}) {
        const Event& e = FinalOf(id);
        EXPECT_EQ(e.Num("status"), -1);
        EXPECT_EQ(e.Num("http_status"), 200);
        EXPECT_EQ(e.Text("result"), "");
    }
    EXPECT_EQ(FinalOf(small).Text("result"), "hello world");
    EXPECT_EQ(FinalOf(head).Num("http_status"), 200);
    const Event& over = FinalOf(into_buffer);
    EXPECT_EQ(over.Num("status"), -1);
    EXPECT_EQ(over.Num("sizeDownloaded"), 0);
    EXPECT_EQ(Buffer_Get(int32_t(receiver))->Position(), 0);
    const std::string debug = recorder.Debug();
    const std::string past = "HttpError:InternetReadFile: the response is larger than 100000 bytes";
    size_t lines = 0;
    for (size_t at = debug.find(past); at != std::string::npos; at = debug.find(past, at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u); // /big and /unsized, not the HEAD request
    EXPECT_NE(recorder.Debug().find("HttpError:InternetReadFile: the response is larger than 50000 bytes"),
              std::string::npos);
    // Within the ceiling a buffer takes the whole response.
    const double fitting = Call("http_request", {S(server.Url("/fits")), S("GET"), N(-1), N(receiver)}).Num();
    WaitForFinals(6);
    EXPECT_EQ(FinalOf(fitting).Num("status"), 0);
    EXPECT_EQ(Buffer_Get(int32_t(receiver))->Position(), 40000);
}

TEST(HttpUrl, SplitsHostPortPathAndSecurity) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
        bool secure;
    };
    const Case cases[] = {
        {"http://example.org/a/b?x=1", "example.org", 80, "/a/b?x=1", false},
        {"https://example.org", "example.org", 443, "/", true},
        {"http://example.org:8080/p", "example.org", 8080, "/p", false},
        {"http://example.org:443/p", "example.org", 443, "/p", true}, // port 443 goes over TLS
        {"http://user:secret@host/a b", "host", 80, "/a%20b", false}, // a space is escaped
    };
    for (const Case& c : cases) {
        HttpUrlParts parts;
        ASSERT_TRUE(Http_SplitUrl(c.url, &parts)) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.Secure(), c.secure) << c.url;
    }
    HttpUrlParts parts;
    ASSERT_TRUE(Http_SplitUrl("http://user:secret@host/", &parts));
    EXPECT_EQ(parts.user, "user");
    EXPECT_EQ(parts.password, "secret");
    for (const char* bad : {"http://", "ftp://host/", "not a url"})
        EXPECT_FALSE(Http_SplitUrl(bad, &parts)) << bad;
}

} // namespace
