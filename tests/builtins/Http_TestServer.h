// A small HTTP/1.1 server on 127.0.0.1 for the request tests (one thread per
// connection, each connection closed after its response; routes by the path
// without its query):
//   /text     200 "hello world"
//   /missing  404 "nope"
//   /empty    200 with an empty body
//   /big      200, 200000 bytes ('a' + i % 26) without a Content-Length
//   /echo     200 "<method> <target>\n" then every request header line whose
//             name starts with "X-" or is "Content-Type", then "body=" and the body
//   /slow     200 "late" once Release() was called
//   /trickle  200 with Content-Length 10: "hello" at once, "world" once Release() was called
//   /part     200 without a length: 1 MiB of "p", half at once, half once Release() was called
//   /drip     200 with Content-Length 100, one byte every 50 ms (until the
//             client leaves or the server goes)
//   and any path given content with Add (200, the bytes as given, with a
//   Content-Length unless told not to announce it).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wftest {

class HttpTestServer {
public:
    HttpTestServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 64);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~HttpTestServer() {
        Release();
        m_stop.store(true);
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            workers.swap(m_workers);
        }
        for (std::thread& t : workers) t.join();
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Serves the bytes at the path from now on.
    void Add(const std::string& path, const std::string& bytes, bool announce = true) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_added[path] = {bytes, announce};
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    void Release() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    int SlowWaiting() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_slowWaiting;
    }

private:
    void Accept() {
        while (!m_stop.load()) {
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0) continue;
            if (m_stop.load()) {
                close(client);
                break;
            }
            std::lock_guard<std::mutex> hold(m_lock);
            m_workers.emplace_back([this, client] { Serve(client); });
        }
    }

    static std::string Lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }

    void Serve(int client) {
        std::string request;
        char chunk[4096];
        size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos) {
            const ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request.append(chunk, static_cast<size_t>(n));
            headerEnd = request.find("\r\n\r\n");
        }
        if (headerEnd == std::string::npos) {
            close(client);
            return;
        }
        const std::string head = request.substr(0, headerEnd + 2);
        size_t bodyLength = 0;
        const size_t at = Lower(head).find("\r\ncontent-length:");
        if (at != std::string::npos) bodyLength = std::stoul(head.substr(at + 17));
        std::string body = request.substr(headerEnd + 4);
        while (body.size() < bodyLength) {
            const ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            body.append(chunk, static_cast<size_t>(n));
        }
        const std::string requestLine = head.substr(0, head.find("\r\n"));
        const std::string method = requestLine.substr(0, requestLine.find(' '));
        const size_t pathStart = requestLine.find(' ') + 1;
        const std::string target = requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);
        const std::string path = target.substr(0, target.find('?'));

        int status = 200;
        std::string content;
        bool announce = true;
        std::pair<std::string, bool> added;
        bool isAdded = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const auto found = m_added.find(path);
            if (found != m_added.end()) added = found->second, isAdded = true;
        }
        if (isAdded) {
            content = added.first;
            announce = added.second;
        } else if (path == "/text") {
            content = "hello world";
        } else if (path == "/empty") {
        } else if (path == "/big") {
            for (int i = 0; i < 200000; ++i) content.push_back(static_cast<char>('a' + i % 26));
            announce = false;
        } else if (path == "/echo") {
            content = method + " " + target + "\n";
            size_t line = head.find("\r\n") + 2;
            while (line < head.size()) {
                const size_t end = head.find("\r\n", line);
                const std::string text = head.substr(line, end - line);
                if (text.rfind("X-", 0) == 0 || Lower(text).rfind("content-type:", 0) == 0) content += text + "\n";
                line = end + 2;
            }
            content += "body=" + body;
        } else if (path == "/trickle") {
            const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nhello";
            Send(client, first);
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_released; });
            hold.unlock();
            Send(client, "world");
            shutdown(client, SHUT_WR);
            close(client);
            return;
        } else if (path == "/part") {
            // 1 MiB without a length: the first half at once, the rest once
            // Release() was called.
            std::string all(size_t{1} << 20, 'p');
            Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + all.substr(0, all.size() / 2));
            std::unique_lock<std::mutex> hold(m_lock);
            ++m_slowWaiting;
            m_wake.wait(hold, [this] { return m_released; });
            hold.unlock();
            Send(client, all.substr(all.size() / 2));
            shutdown(client, SHUT_WR);
            close(client);
            return;
        } else if (path == "/drip") {
            Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < 100 && !m_stop.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!Send(client, "d")) break;
            }
            shutdown(client, SHUT_WR);
            close(client);
            return;
        } else if (path == "/slow") {
            std::unique_lock<std::mutex> hold(m_lock);
            ++m_slowWaiting;
            m_wake.wait(hold, [this] { return m_released; });
            content = "late";
        } else {
            status = 404;
            content = "nope";
        }
        std::string response = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                               "\r\nX-Server: test\r\nConnection: close\r\n";
        if (announce) response += "Content-Length: " + std::to_string(content.size()) + "\r\n";
        response += "\r\n" + content;
        Send(client, response);
        shutdown(client, SHUT_WR);
        close(client);
    }

    // False when the client is gone.
    static bool Send(int client, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_released = false;
    int m_slowWaiting = 0;
    std::vector<std::thread> m_workers;
    std::map<std::string, std::pair<std::string, bool>> m_added;  // the bytes, announced or not
};

}  // namespace wftest
