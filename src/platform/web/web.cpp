// Downloads on libcurl's multi interface, driven by one worker thread. The main thread hands new
// requests over through a queue and reads finished ones through their `done` flag; the worker owns
// every curl handle. libcurl is opened, and the worker started, with the first download: with the
// TLS, name lookup and protocol libraries it brings, the library is some 5 MB of resident memory
// that a run without downloads (every scene but the main menu) never needs.
#include "platform/web.h"

#include <SDL.h>
#include <SDL_image.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/world.h"

namespace bh {

// Shared between the request handle on the main thread and the worker, so it outlives whichever
// lets go first. `cancelled` carries word to the worker, `finished` carries it back. Requests that
// fail early are filled in and finished by Web::start() instead, before the worker ever sees them.
struct WebRequest::State {
    std::string address;
    size_t limit = 0;
    bool picture = false;
    bool localOnly = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // Written by the worker before `finished` is set, read by the main thread after.
    std::string error;
    bool refused = false;
    float progress = 0;
    std::string body;
    std::shared_ptr<Pixels> pixels;

    // The release store pairs with the acquire load in done(): a thread that sees true also sees
    // the error, body and pixels written before it. It must therefore be the last write to the
    // state.
    void finish() { finished.store(true, std::memory_order_release); }
};

WebRequest::WebRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
// Only raises a flag and does not wait. The worker notices it in receive(), in progressCheck() or
// in the sweep in run(), and its own reference keeps the state alive until then.
WebRequest::~WebRequest() { state_->cancelled.store(true); }
const std::string& WebRequest::address() const { return state_->address; }
bool WebRequest::done() const { return state_->finished.load(std::memory_order_acquire); }
// Returns a reference to a string the worker may still be writing, so callers check done() first;
// the same holds for text().
const std::string& WebRequest::error() const { return state_->error; }
bool WebRequest::refused() const { return state_->refused; }
// The plain float is read only after done() has returned true. The value steps from 0 to 1 on
// success, with nothing in between.
float WebRequest::progress() const { return done() ? state_->progress : 0.f; }
const std::string& WebRequest::text() const { return state_->body; }

std::shared_ptr<Texture> WebRequest::texture() {
    // Text downloads and failed pictures have no pixels, so they give null even when done.
    if (!done() || !state_->pixels) return nullptr;
    if (!texture_) {
        texture_ = std::make_shared<Texture>();
        // The texture shares the decoded pixels with the state; nothing is copied.
        texture_->pixels = state_->pixels;
    }
    return texture_;
}

namespace {

// The libcurl functions the web layer calls, from the library opened at run time.
struct Curl {
    // decltype takes just the prototype from the curl header and makes no reference to the symbol,
    // so these pointers create no link-time need for libcurl.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
};

// libcurl, opened and initialised once per process and kept open to its end; null, with the
// reason in `error`, when it cannot be.
const Curl* openCurl(std::string& error) {
    // The statics keep the outcome for the whole process, failure included: a library that could
    // not be opened is not tried again.
    static Curl curl;
    static std::string failure;
    static bool ready = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            failure = why ? why : "libcurl.so.4 cannot be opened";
            return;
        }
        // Casts each symbol to the type of the field it fills. The search goes on after a miss,
        // but only the first missing name is kept as the reason.
        const auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn && failure.empty()) failure = std::string("libcurl.so.4 lacks ") + name;
        };
        find(curl.global_init, "curl_global_init");
        find(curl.easy_init, "curl_easy_init");
        find(curl.easy_setopt, "curl_easy_setopt");
        find(curl.easy_getinfo, "curl_easy_getinfo");
        find(curl.easy_strerror, "curl_easy_strerror");
        find(curl.easy_cleanup, "curl_easy_cleanup");
        find(curl.multi_init, "curl_multi_init");
        find(curl.multi_add_handle, "curl_multi_add_handle");
        find(curl.multi_remove_handle, "curl_multi_remove_handle");
        find(curl.multi_perform, "curl_multi_perform");
        find(curl.multi_info_read, "curl_multi_info_read");
        find(curl.multi_poll, "curl_multi_poll");
        find(curl.multi_wakeup, "curl_multi_wakeup");
        find(curl.multi_cleanup, "curl_multi_cleanup");
        if (!failure.empty()) return;
        // Global initialisation has to come before any other libcurl use; call_once keeps it to a
        // single run.
        if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = "libcurl does not initialise";
            return;
        }
        // Reached only with every pointer found and libcurl initialised, so a caller given a
        // non-null table can call its entries without checking them.
        ready = true;
    });
    if (!ready) error = failure;
    return ready ? &curl : nullptr;
}

// `prefix` must be given in lower case, since only the characters of `s` are lowered before
// comparing.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The host of an http(s) address, lower case, without user, port or brackets.
std::string hostOf(const std::string& a) {
    size_t from = a.find("://");
    if (from == std::string::npos) return {};
    from += 3;
    size_t to = a.find_first_of("/?#", from);
    std::string authority = a.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // The last '@' ends the user part, so an '@' inside a user name or password is not taken for
    // the start of the host. An authority of user@Box:80 ends up as "box".
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        // Takes what lies between the brackets: with ']' at index 4, the three characters at 1 to
        // 3.
        host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host;
}

// Compares text only, and expects the lower-case form hostOf() returns. Where the connection
// really goes is checked later, in openLoopbackOnly().
bool localHost(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "::1"; }

// Refuses every connection that does not go to this machine (redirects included).
curl_socket_t openLoopbackOnly(void*, curlsocktype, struct curl_sockaddr* a) {
    // libcurl calls this with the resolved address of each connection it is about to open, so a
    // name that resolves elsewhere is stopped too. Families other than IPv4 and IPv6 stay refused.
    bool loopback = false;
    if (a->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a->addr);
        // The address is stored in network byte order; after ntohl its first octet is the top
        // byte, and the whole 127 block counts as loopback.
        loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (a->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a->addr);
        loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    if (!loopback) return CURL_SOCKET_BAD;
    return ::socket(a->family, a->socktype, a->protocol);
}

// The largest picture decoded: a few megabytes of download could otherwise claim gigabytes.
constexpr int64_t kMaxPixels = 4096 * 4096;

// Reads two bytes, high byte first: 0x01 0x02 gives 258. The casts stop bytes from 0x80 up turning
// negative. The caller makes sure that `at + 1` is inside the string.
unsigned be16(const std::string& b, size_t at) {
    return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// The width and height a PNG or JPEG file states in its header; false when none is found.
bool statedSize(const std::string& b, int64_t& w, int64_t& h) {
    // The 24 bytes cover the 8-byte signature, the length and type of the first chunk, then width
    // at 16 and height at 20, four bytes each.
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
        w = (static_cast<int64_t>(be16(b, 16)) << 16) | be16(b, 18);
        h = (static_cast<int64_t>(be16(b, 20)) << 16) | be16(b, 22);
        return true;
    }
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(b[at]); };
    if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
    // Walks the JPEG segments from just after the start marker; at the top of each round `at`
    // should stand on the 0xFF that opens a marker.
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (byte(at) != 0xFF) return false;
        const unsigned marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        const size_t length = be16(b, at + 2);
        // C4, C8 and CC lie inside the range of frame markers but do not start a frame, so they
        // are skipped like other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // A frame header holds marker (2), length (2), precision (1), height (2) and width (2),
        // nine bytes in all, with the height first.
        if (frame && at + 9 <= b.size()) {
            h = be16(b, at + 5);
            w = be16(b, at + 7);
            return true;
        }
        if (marker == 0xDA || length < 2) return false;  // image data before any frame header
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20.
        at += 2 + length;
    }
    return false;
}

// A PNG or JPEG in memory as RGBA pixels; null and a reason when it does not decode.
std::shared_ptr<Pixels> decode(const std::string& bytes, std::string& error) {
    int64_t w = 0, h = 0;
    if (statedSize(bytes, w, h) && w * h > kMaxPixels) {
        error = "the picture is larger than " + std::to_string(kMaxPixels) + " pixels (" + std::to_string(w) + " x " +
                std::to_string(h) + ")";
        return nullptr;
    }
    // Reads from `bytes` in place, so the string has to outlive `rw`.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = nullptr;
    // The probes put the stream back where it was, so the next probe or the loader starts at the
    // first byte. The loaders leave the stream open, hence the close below.
    if (rw && IMG_isPNG(rw)) loaded = IMG_LoadPNG_RW(rw);
    else if (rw && IMG_isJPG(rw)) loaded = IMG_LoadJPG_RW(rw);
    else IMG_SetError("not a PNG or JPEG picture");
    if (rw) SDL_RWclose(rw);
    if (!loaded) {
        error = std::string("the picture does not decode: ") + IMG_GetError();
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
    SDL_FreeSurface(loaded);
    if (!rgba || rgba->w <= 0 || rgba->h <= 0) {
        error = std::string("the picture does not decode: ") + SDL_GetError();
        if (rgba) SDL_FreeSurface(rgba);
        return nullptr;
    }
    auto p = std::make_shared<Pixels>();
    p->width = rgba->w;
    p->height = rgba->h;
    const size_t row = static_cast<size_t>(rgba->w) * 4;
    p->rgba.resize(row * static_cast<size_t>(rgba->h));
    SDL_LockSurface(rgba);
    // Copied row by row because the surface's pitch may include padding, while the target rows are
    // tightly packed: 12 bytes for a width of 3.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(p->rgba.data() + row * static_cast<size_t>(y),
                    static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch, row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return p;
}

// One running download, owned by the worker. libcurl holds raw pointers to it and to `errorText`,
// so it must stay at one address until its handle is cleaned up. A null `easy` marks it as ended.
struct Transfer {
    std::shared_ptr<WebRequest::State> state;
    CURL* easy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool overLimit = false;
};

// Returning fewer bytes than were offered makes libcurl abort with a write error; end() then reads
// `cancelled` and `overLimit` to report the real reason.
size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->state->cancelled.load()) return 0;
    // A body may fill the limit exactly: at 90 of 100 bytes, a block of 10 is taken and one of 11
    // ends the download.
    if (t->state->body.size() + n > t->state->limit) {
        t->overLimit = true;
        return 0;  // ends the transfer with a write error
    }
    t->state->body.append(data, n);
    return n;
}

// A non-zero result aborts the transfer. libcurl also calls this while no data arrives, when
// receive() would not run.
int progressCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->state->cancelled.load() ? 1 : 0;
}

}  // namespace

// `mutex` guards `queue` and `stopping`, which both threads touch. `curl` and `multi` are set
// before the worker starts and left unchanged while it runs, so it reads them without the lock.
struct Web::Impl {
    bool internet = false;
    std::mutex mutex;
    std::deque<std::shared_ptr<WebRequest::State>> queue;
    bool stopping = false;
    const Curl* curl = nullptr;
    CURLM* multi = nullptr;  // set, and the worker running, from the first download on
    std::string unavailable;  // why downloads cannot start in this run, once known
    std::thread worker;

    bool startWorker();
    void run();
    void begin(std::shared_ptr<WebRequest::State> st, std::vector<std::unique_ptr<Transfer>>& live);
    void end(Transfer& t, CURLcode result);
};

bool Web::Impl::startWorker() {
    // A non-null `multi` doubles as the sign that the worker is running; ~Web() relies on it
    // before joining.
    if (multi) return true;
    if (!unavailable.empty()) return false;
    curl = openCurl(unavailable);
    if (curl) multi = curl->multi_init();
    if (!multi) {
        if (unavailable.empty()) unavailable = "libcurl does not start a download";
        return false;
    }
    // Must come after `curl` and `multi` are set, since run() uses both straight away.
    worker = std::thread([this] { run(); });
    return true;
}

void Web::Impl::begin(std::shared_ptr<WebRequest::State> st, std::vector<std::unique_ptr<Transfer>>& live) {
    auto t = std::make_unique<Transfer>();
    t->state = std::move(st);
    CURL* e = curl->easy_init();
    // This state never enters `live`, so end() will not see it; it has to be finished here or its
    // request would never be done.
    if (!e) {
        t->state->error = "no download could be started";
        t->state->finish();
        return;
    }
    t->easy = e;
    curl->easy_setopt(e, CURLOPT_URL, t->state->address.c_str());
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Lets libcurl give up as soon as the server announces too large a size; receive() covers
    // bodies whose size is not announced.
    curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->state->limit));
    // Keeps libcurl from using signals for its timeouts, which do not go well with several
    // threads.
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);  // a cancelled name lookup is not waited for
    curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // Without this libcurl leaves progress reporting off and never calls progressCheck().
    curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progressCheck);
    curl->easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    // Lets run() get from a finished curl handle back to its Transfer.
    curl->easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (t->state->localOnly) {
        curl->easy_setopt(e, CURLOPT_PROXY, "");  // straight to this machine's server
        curl->easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openLoopbackOnly);
    }
    curl->multi_add_handle(multi, e);
    // Moving the unique_ptr leaves the Transfer where it is, so the pointers given to libcurl
    // above stay valid, also when the vector grows.
    live.push_back(std::move(t));
}

// The order of the tests matters: a cancelled or oversized download also arrives as a curl error,
// so those two causes are checked before the general one.
void Web::Impl::end(Transfer& t, CURLcode result) {
    WebRequest::State& st = *t.state;
    long status = 0;
    curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (st.cancelled.load()) {
        st.error = "cancelled";
    } else if (t.overLimit || result == CURLE_FILESIZE_EXCEEDED) {
        st.error = "the download is larger than " + std::to_string(st.limit) + " bytes";
    } else if (result != CURLE_OK) {
        // libcurl fills the buffer only when it has details; otherwise the general text for the
        // code is used.
        st.error = t.errorText[0] ? t.errorText : curl->easy_strerror(result);
    } else if (status >= 400) {
        st.error = "HTTP error " + std::to_string(status);
    }
    if (!st.error.empty()) {
        // Drops partial data and the pages servers send with an error status, so text() is empty
        // after a failure.
        st.body.clear();
    } else if (st.picture) {
        // Runs on the worker, so a large picture does not hold up a frame. When decoding fails, it
        // fills in the error and the progress stays 0.
        st.pixels = decode(st.body, st.error);
        if (st.pixels) st.progress = 1;
    } else {
        st.progress = 1;
    }
    // The handle has to leave the multi handle before it is cleaned up, and finish() comes last
    // because the main thread may read the state from then on.
    curl->multi_remove_handle(multi, t.easy);
    curl->easy_cleanup(t.easy);
    t.easy = nullptr;
    st.finish();
}

void Web::Impl::run() {
    std::vector<std::unique_ptr<Transfer>> live;
    for (;;) {
        std::deque<std::shared_ptr<WebRequest::State>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            // Swapping keeps the lock short: the curl handles are set up after it is released, so
            // start() is not held up by them.
            fresh.swap(queue);
        }
        for (auto& st : fresh) begin(std::move(st), live);

        int running = 0;
        curl->multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* m = curl->multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl->easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
            // end() removes the handle, which also invalidates `m`; the result is passed by value
            // and `m` is not read again.
            if (t) end(*t, m->data.result);
        }
        // Downloads nobody waits for any more end now, without waiting for their next data.
        for (auto& t : live)
            if (t->easy && t->state->cancelled.load()) end(*t, CURLE_ABORTED_BY_CALLBACK);
        // Erasing waits until both loops are over, so neither has an element removed under it.
        live.erase(std::remove_if(live.begin(), live.end(), [](auto& t) { return t->easy == nullptr; }), live.end());

        // Returns early on network activity or a wakeup. With downloads running, the 50 ms bound
        // how long a cancellation can go unnoticed; when idle, start() and ~Web() cut the longer
        // wait short.
        curl->multi_poll(multi, nullptr, 0, live.empty() ? 1000 : 50, nullptr);
    }
    // Downloads cut off by shutdown still end with the error "cancelled", so handles that outlive
    // the layer report done.
    for (auto& t : live) {
        t->state->cancelled.store(true);
        end(*t, CURLE_ABORTED_BY_CALLBACK);
    }
    SDL_TLSCleanup();  // the picture decoder's error text lives in this thread's storage
}

// Without an engine the option counts as off, which limits downloads to this machine.
Web::Web() : impl_(std::make_unique<Impl>()) { impl_->internet = Engine::exists() && Engine::get().options().internet; }

Web::~Web() {
    if (!impl_->multi) return;  // no download was ever started
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Set under the lock the worker takes at the top of each round. The wakeup then ends its
        // wait, and the multi handle is freed only after the join, when the worker no longer uses
        // it.
        impl_->stopping = true;
    }
    impl_->curl->multi_wakeup(impl_->multi);
    impl_->worker.join();
    impl_->curl->multi_cleanup(impl_->multi);
}

Web& Web::get() { return Engine::get().service<Web>(); }

bool Web::fetchable(const std::string& a) {
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    size_t rest = 0;
    if (startsWithNoCase(a, "http://")) rest = 7;
    else if (startsWithNoCase(a, "https://")) rest = 8;
    else return false;
    // Blanks and control characters end an address wherever they come from: refused, not encoded.
    if (std::any_of(a.begin(), a.end(), [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return c <= 0x20 || c == 0x7f;
        }))
        return false;
    // With no path, query or fragment find_first_of gives npos, which min turns into the end of
    // the string.
    const size_t end = std::min(a.find_first_of("/?#", rest), a.size());
    std::string host = a.substr(rest, end - rest);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);  // user info
    if (!host.empty() && host[0] == '[') {                                                 // an IPv6 literal
        const size_t close = host.find(']');
        // Asks for at least two characters between the brackets, the length of the shortest IPv6
        // literal.
        if (close == std::string::npos || close < 3) return false;
        host = host.substr(1, close - 1);
        return std::all_of(host.begin(), host.end(), [&](char c) { return isHex(c) || c == ':' || c == '.'; });
    }
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        // An empty port passes, since all_of is true for an empty range: "host:" is accepted like
        // "host".
        if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        host.erase(colon);
    }
    // Host names: letters, digits, '-', '.', '_', '~', percent escapes and non-ASCII (international) text.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // strchr would also match a zero byte, at the end of its list; the control character test
        // above has already turned those away.
        return std::isalnum(c) || std::strchr("-._~%", c) != nullptr || c >= 0x80;
    });
}

std::shared_ptr<WebRequest> Web::getText(const std::string& address, size_t limit) { return start(address, limit, false); }
std::shared_ptr<WebRequest> Web::getPicture(const std::string& address, size_t limit) {
    return start(address, limit, true);
}

// Returns a request in every case and never null: callers learn of a failure through done() and
// error(), on the same path as for a download that ran.
std::shared_ptr<WebRequest> Web::start(const std::string& address, size_t limit, bool picture) {
    auto st = std::make_shared<WebRequest::State>();
    st->address = address;
    st->limit = limit;
    st->picture = picture;
    st->localOnly = !impl_->internet;
    auto req = std::make_shared<WebRequest>(st);
    // Failures known before any connection are final at once, in the frame that asked.
    if (!fetchable(address)) {
        st->refused = true;
        st->error = "\"" + address + "\" is not an http or https address";
        st->finish();
        return req;
    }
    // Judges the written address alone, so that the answer is there at once; redirects and
    // resolved names are left to the socket check.
    if (st->localOnly && !localHost(hostOf(address))) {
        st->error = "the network is off in this run (only this machine's servers are reached): " + address;
        st->finish();
        return req;
    }
    // Has to succeed before anything is queued, since the wakeup below needs the multi handle and
    // the queue needs a worker to empty it.
    if (!impl_->startWorker()) {
        st->error = "downloads are unavailable in this run: " + impl_->unavailable;
        st->finish();
        return req;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->queue.push_back(st);
    }
    // One of the few libcurl calls allowed from another thread. Without it an idle worker could
    // leave the request waiting for up to a second.
    impl_->curl->multi_wakeup(impl_->multi);
    return req;
}

}  // namespace bh
