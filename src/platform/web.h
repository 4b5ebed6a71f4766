// Web downloads of text and pictures, run off the main thread.
//
// A download starts at once and runs on the web layer's own worker; the game polls its request once
// per frame (`while (!req->done()) co_await nextFrame();`) and reads the result on the main thread.
// Dropping the last handle of a request cancels it: a scene that ends during a download simply
// loses the result.
//
// What every download obeys:
//   - only http and https addresses are fetched, also along redirects (at most 3);
//   - TLS peers are verified against the system's certificate store;
//   - a size limit per request and 10 s per download; over either is an error;
//   - an HTTP status of 400 or more is an error;
//   - when the engine's option `internet` is off (tests and scenario runs), only servers on this
//     machine (127.0.0.1, ::1, localhost) are reached; anything else fails at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace bh {

class Texture;

/// One download and, once `done()`, its result. Read it on the main thread only.
class WebRequest {
public:
    struct State;
    explicit WebRequest(std::shared_ptr<State> state);
    ~WebRequest();  // cancels the download if it still runs
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    /// The address asked for.
    const std::string& address() const;
    /// True once the download has ended, well or not; the fields below are final then.
    bool done() const;
    /// Empty on success, else what went wrong ("HTTP error 404", "Operation timed out ...").
    const std::string& error() const;
    /// True when the address was refused without trying (not an http or https address).
    bool refused() const;
    /// 1 when the download completed (and, for a picture, decoded); below 1 otherwise.
    float progress() const;
    /// The downloaded bytes (the document of a text download).
    const std::string& text() const;
    /// The decoded picture of a completed picture download, else null. Made once, then shared.
    std::shared_ptr<Texture> texture();

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Texture> texture_;
};

/// The web layer: one worker thread for every download of the run.
class Web {
public:
    /// Largest promotion list and picture the game takes.
    static constexpr size_t kTextLimit = 256 * 1024;
    static constexpr size_t kPictureLimit = 4 * 1024 * 1024;
    static constexpr long kTimeoutMs = 10000;
    static constexpr long kMaxRedirects = 3;

    Web();
    ~Web();  // ends every running download and the worker
    Web(const Web&) = delete;
    Web& operator=(const Web&) = delete;

    /// The running engine's web layer.
    static Web& get();

    /// Starts downloading `address` as text, at most `limit` bytes.
    std::shared_ptr<WebRequest> getText(const std::string& address, size_t limit = kTextLimit);
    /// Starts downloading `address` as a picture (PNG or JPEG, at most 4096 x 4096 pixels), at most
    /// `limit` bytes; it is decoded on the worker, and one that does not decode is an incomplete
    /// download.
    std::shared_ptr<WebRequest> getPicture(const std::string& address, size_t limit = kPictureLimit);

    /// Whether `address` is an http or https address (scheme in any case) with a host and without
    /// blanks or control characters; the only addresses fetched or opened in the browser.
    static bool fetchable(const std::string& address);

private:
    struct Impl;
    std::shared_ptr<WebRequest> start(const std::string& address, size_t limit, bool picture);
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
