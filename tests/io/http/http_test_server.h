// A small HTTP/1.1 server on 127.0.0.1 (a free port) answering canned
// responses by path, for the HTTP tests (the machine has no network):
//   /hello     200 "hello world", a header sent twice ("X-Twice")
//   /redirect  302 to /hello
//   /missing   404 "nope"
//   /close     closes the connection without answering
//   /echo      200, the whole request as received (request line, headers, body)
//   /big       200, kBigSize bytes 'a'..'z' with Content-Length
//   /unsized   the same bytes without Content-Length, then the end of the connection
//   /slow      200 without Content-Length: "part1", then, once Release() is
//              called, "part2" and the end of the connection
//   /hold      200 "held", once Release() is called
//   /stall     never answers (until the server ends)
//   /drip      200 without Content-Length, then one byte every 250 ms
//   /endless   200 without Content-Length, then 1,000 bytes every 100 ms
//              (both until the client goes or the server ends)
// and 200 with the given body for each path added with Add (those first).
// It listens on 127.0.0.1 unless given another loopback address.
// Every request received is kept (Requests()).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_test {

constexpr size_t kBigSize = 300000;

class Server {
  public:
    explicit Server(const char* host = "127.0.0.1") : m_host(host) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &address.sin_addr);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 32);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accepter = std::thread([this] { Accept(); });
    }
    ~Server() {
        m_stopping = true;
        Release();
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accepter.join();
        for (std::thread& t : m_connections)
            t.join();
    }

    std::string Url(const std::string& path) const {
        return "http://" + m_host + ":" + std::to_string(m_port) + path;
    }
    int Port() const { return m_port; }

    // Lets /slow finish and /hold answer.
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    void Add(const std::string& path, std::string body) {
        std::lock_guard lock(m_mutex);
        m_files[path] = std::move(body);
    }
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    void Accept() {
        for (;;) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0 || m_stopping) {
                if (client >= 0) ::close(client);
                return;
            }
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, client] {
                Serve(client);
                ::close(client);
            });
        }
    }

    // The request: headers, then as many body bytes as Content-Length says.
    static bool ReadRequest(int client, std::string* request) {
        char chunk[65536];
        size_t header_end = std::string::npos;
        size_t want = 0;
        for (;;) {
            if (header_end != std::string::npos && request->size() >= header_end + want) return true;
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            request->append(chunk, size_t(n));
            if (header_end == std::string::npos &&
                (header_end = request->find("\r\n\r\n")) != std::string::npos) {
                header_end += 4;
                const size_t at = request->find("Content-Length: ");
                if (at != std::string::npos && at < header_end) want = std::stoul(request->substr(at + 16));
            }
        }
    }

    // False once the client has gone.
    static bool Send(int client, const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    static std::string Response(const char* status, const std::string& body, const std::string& extra = "") {
        return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

    void WaitForRelease() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_released; });
    }

    void WaitForStop() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping.load(); });
    }
    // False when the server ends first.
    bool Pause(int milliseconds) {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return m_stopping.load(); });
    }
    // Sends the piece every period until the client goes or the server ends.
    void Drip(int client, const std::string& piece, int milliseconds) {
        if (!Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        while (Pause(milliseconds) && Send(client, piece)) {
        }
    }

    void Serve(int client) {
        std::string request;
        if (!ReadRequest(client, &request)) return;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        const size_t space = request.find(' ');
        const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        std::string file;
        bool added = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_files.count(path) != 0) file = m_files[path], added = true;
        }
        if (added) {
            Send(client, Response("200 OK", file));
        } else if (path == "/hello") {
            Send(client, Response("200 OK", "hello world", "X-Twice: first\r\nX-Twice: second\r\n"));
        } else if (path == "/redirect") {
            Send(client, Response("302 Found", "", "Location: /hello\r\n"));
        } else if (path == "/missing") {
            Send(client, Response("404 Not Found", "nope"));
        } else if (path == "/echo") {
            Send(client, Response("200 OK", request));
        } else if (path == "/big" || path == "/unsized") {
            std::string body(kBigSize, '\0');
            for (size_t i = 0; i < body.size(); ++i)
                body[i] = char('a' + i % 26);
            Send(client, path == "/big" ? Response("200 OK", body)
                                        : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
        } else if (path == "/slow") {
            Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npart1");
            WaitForRelease();
            Send(client, "part2");
        } else if (path == "/stall") {
            WaitForStop();
        } else if (path == "/drip") {
            Drip(client, "d", 250);
        } else if (path == "/endless") {
            Drip(client, std::string(1000, 'e'), 100);
        } else if (path == "/hold") {
            WaitForRelease();
            Send(client, Response("200 OK", "held"));
        }
        // /close and anything else: the connection ends unanswered.
    }

    std::string m_host;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::vector<std::string> m_requests;
    std::map<std::string, std::string> m_files;
    std::vector<std::thread> m_connections;
    std::thread m_accepter;
};

} // namespace http_test
