// A small HTTP/1.1 server on 127.0.0.1 for tests of downloads: fixed replies by path, each
// connection served on its own thread, requests counted per path.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bhtest {

/// What the server answers on one path.
struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::string location;     // sent as Location when set (redirects)
    double delaySeconds = 0;  // waits this long before answering
    bool chunked = false;     // sends the body in chunks, without a length
};

// The accept thread runs from construction on and hands each connection to a thread of its own in
// serve(). The mutex guards the routes, the hit counts and the thread list, which the test and the
// server threads share; the two atomics are read without it.
class HttpTestServer {
public:
    HttpTestServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("no socket");
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The port stays zero here, which asks the system for a free one, so servers running side
        // by side do not collide.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0)
            throw std::runtime_error("the test server cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started in the body, not in an initialiser: the mutex and the maps are declared after
        // the thread member and must exist before it runs.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~HttpTestServer() {
        // Set before the listener is shut down, so that acceptLoop(), woken by a failing accept(),
        // returns instead of trying again. It also cuts short the delays in serve().
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // Joined before the list is taken, since this thread is the one that adds to it.
        acceptor_.join();
        std::vector<std::thread> served;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Taken out under the lock but joined outside it: serve() locks the same mutex to find
            // its reply, so joining while holding it could wait forever.
            served.swap(connections_);
        }
        for (auto& t : served) t.join();
    }

    /// Answers `path` with `reply` from now on.
    void route(const std::string& path, HttpReply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces an earlier reply for the path. A request that has already copied its reply in
        // serve() still answers with the old one.
        routes_[path] = std::move(reply);
    }
    /// The full address of `path` on this server.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    /// How many requests for `path` have arrived.
    int hits(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = hits_.find(path);
        // Paths without a route are counted too, as serve() counts before it looks for a reply.
        return it == hits_.end() ? 0 : it->second;
    }
    /// How many clients hung up while their answer was being delayed.
    int dropped() const { return dropped_; }

    /// An address on 127.0.0.1 where nothing listens: connecting is refused.
    static std::string refusedUrl(const std::string& path) {
        // Binds to port zero to learn a free port number, then closes the socket without having
        // listened on it.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + path;
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) {
                if (stopping_) return;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // Finished threads stay in the list until the destructor joins them.
            connections_.emplace_back([this, c] { serve(c); });
        }
    }

    bool sendAll(int c, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            // send() may take just part of the data, hence the loop. Without MSG_NOSIGNAL, writing
            // to a closed connection would raise SIGPIPE and end the test process.
            const ssize_t n = ::send(c, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    void serve(int c) {
        // Each blocking recv() gives up after two seconds, so a silent client cannot hold up the
        // destructor's join for good.
        timeval tv{2, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string request;
        char buf[4096];
        // The headers may arrive in several pieces; the blank line ends them, and the size limit
        // stops a request that has none.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string path = "/";
        // Takes what lies between the first two spaces: "GET /a.bin HTTP/1.1" gives "/a.bin". A
        // query string stays part of the path.
        if (const size_t sp = request.find(' '); sp != std::string::npos)
            path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        HttpReply reply{404, "not found", "text/plain"};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++hits_[path];
            if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(reply.delaySeconds);
        // Sleeps in short steps to notice a hang-up or a stopping server; when stopping, the
        // answer goes out early.
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Peeking leaves the data unread, and with nothing to read the call returns -1, so
            // zero means an orderly close by the client.
            if (::recv(c, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT) == 0) {  // the client hung up
                ++dropped_;
                ::close(c);
                return;
            }
        }

        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nConnection: close\r\nContent-Type: " +
                           reply.contentType + "\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        bool whole = true;  // false once the client is gone
        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            whole = sendAll(c, head);
            // A body of 40000 bytes goes out as 16384, 16384 and 7232; an empty one sends just the
            // closing chunk.
            for (size_t at = 0; whole && at < reply.body.size(); at += 16384) {
                const std::string part = reply.body.substr(at, 16384);
                char size[32];
                // Chunk sizes are written in hexadecimal: 16384 becomes "4000".
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                whole = sendAll(c, size + part + "\r\n");
            }
            if (whole) whole = sendAll(c, "0\r\n\r\n");
        } else {
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
            whole = sendAll(c, head + reply.body);
        }
        ::shutdown(c, SHUT_WR);
        // Reads until the client closes or the timeout passes, because closing with unread input
        // can reset the connection and lose the end of the answer.
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> dropped_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::map<std::string, HttpReply> routes_;
    std::map<std::string, int> hits_;
    std::vector<std::thread> connections_;
};

/// A PNG of one colour, as a file's bytes.
inline std::string solidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    std::vector<char> buffer(static_cast<size_t>(w) * h * 4 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The last argument leaves the stream open, so its position can still be read as the length of
    // the PNG.
    IMG_SavePNG_RW(s, rw, 0);
    const auto size = static_cast<size_t>(SDL_RWtell(rw));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return std::string(buffer.data(), size);
}

}  // namespace bhtest
