/*
 * Runs HTTP transfers on one worker thread around a libcurl multi handle. send() and sendAndWait()
 * pass a request to Worker::submit(), which settles its limits and queues it; the worker starts
 * it, drives it and hands the reply or an error to the deliver function. From there send() posts
 * to the main-thread queue, while sendAndWait() fulfils a promise. The curl callbacks run inside
 * the worker's own curl calls, so running transfers and cookie jars need no lock. The mutex guards
 * the incoming queue and the stop flag; the limits and the active count are atomic.
 */
#include "engine/io/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace engine {

using SteadyClock = std::chrono::steady_clock;

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post(std::string url, std::string body) {
    HttpRequest request;
    request.method = Method::Post;
    request.url = std::move(url);
    request.body = std::move(body);
    return request;
}

// Appends without replacing, so a name given twice is kept twice. Returns the request so that
// calls can be chained.
HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::string HttpResponse::header(std::string_view name) const {
    auto sameName = [name](const std::string& other) {
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   // tolower() is undefined for negative values, which a plain char above 127 can
                   // have; hence the casts.
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    // The first match wins: "content-type" finds "Content-Type". A header that is absent and one
    // with an empty value both give an empty string.
    for (const auto& [key, value] : headers) {
        if (sameName(key)) return value;
    }
    return {};
}

namespace {

constexpr long kConnectionsPerHost = 6;
constexpr const char* kCookieFileHeader = "# Netscape HTTP Cookie File\n";
// All the header lines of one reply (of every reply, across redirects) together.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
// What a content encoding may add to a body that does not compress.
constexpr std::size_t kEncodingSlack = 64 * 1024;

// A line break inside a name or value would end that header line and start another one in the
// request; start() refuses such headers.
bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string trim(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    // Only blanks were found. Past this test a last non-blank character must exist as well.
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

// Owns the thread, the multi handle and all the transfers. Other threads come in through submit(),
// activeCount() and the atomic limits; of the curl calls on the multi handle they make only
// curl_multi_wakeup(), which libcurl allows from any thread.
class HttpClient::Worker {
public:
    Worker() {
        static std::once_flag initialised;
        // The global set-up has to come before other libcurl calls and is done once for the
        // process, however many workers are made.
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        // As browsers do: a burst of requests to one server queues for a few connections
        // instead of flooding it (small servers drop connections beyond their accept backlog).
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
        // Started last, because run() uses the multi handle at once.
        thread_ = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // Ends a poll in progress, so the worker sees the flag now and not when its sleep runs
        // out.
        curl_multi_wakeup(multi_);
        thread_.join();
        // Must follow the join: the worker cancels its transfers before it returns, and libcurl
        // will not free a share that an easy handle still uses.
        for (auto& [path, jar] : jars_) curl_share_cleanup(jar.share);
        curl_multi_cleanup(multi_);
    }

    using Deliver = std::function<void(HttpResponse)>;

    // Takes a request from any thread. Limits are settled here, a value of zero or less meaning
    // the client's default, so a later change of the defaults leaves requests already submitted
    // alone.
    void submit(HttpRequest request, Deliver deliver) {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        transfer->deliver = std::move(deliver);
        transfer->connectTimeout = transfer->request.connectTimeout.count() > 0
                                       ? transfer->request.connectTimeout
                                       : std::chrono::milliseconds(connectTimeoutMs.load());
        transfer->readTimeout = transfer->request.readTimeout.count() > 0
                                    ? transfer->request.readTimeout
                                    : std::chrono::milliseconds(readTimeoutMs.load());
        transfer->totalTimeout = transfer->request.totalTimeout.count() > 0
                                     ? transfer->request.totalTimeout
                                     : std::chrono::milliseconds(totalTimeoutMs.load());
        transfer->maxBodyBytes = transfer->request.maxBodyBytes > 0 ? transfer->request.maxBodyBytes
                                                                    : maxBodyBytes.load();
        // An empty cookieFile in the transfer means that it runs without cookies; start() and
        // complete() test for that.
        if (transfer->request.useCookies) {
            transfer->cookieFile = transfer->request.cookieFile.empty()
                                       ? HttpClient::defaultCookieFile()
                                       : transfer->request.cookieFile;
        }
        // Counted before it is queued: the worker could otherwise finish it and count down first,
        // wrapping the unsigned number below zero.
        ++active_;
        bool refused = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                refused = true;
            } else {
                incoming_.push_back(std::move(transfer));
            }
        }
        // The transfer was not moved in this case and is still owned here. Its error is delivered
        // on the calling thread, after the lock is released, because deliver runs code given from
        // outside.
        if (refused) {
            finishWithError(*transfer, "cancelled: the HTTP client is shutting down");
            return;
        }
        curl_multi_wakeup(multi_);
    }

    std::size_t activeCount() const { return active_.load(); }

    // The defaults are 30 seconds to connect, 60 seconds of silence and 5 minutes in all. They are
    // atomic because setters may run while another thread submits.
    std::atomic<long long> connectTimeoutMs{30000};
    std::atomic<long long> readTimeoutMs{60000};
    std::atomic<long long> totalTimeoutMs{300000};
    // 16 * 1,048,576 = 16,777,216 bytes.
    std::atomic<std::size_t> maxBodyBytes{16u << 20};

private:
    // One request from submission to delivery. It is held by unique_ptr so that its address stays
    // fixed: curl keeps raw pointers to it, to its error buffer and to the request body while the
    // transfer runs.
    struct Transfer {
        HttpRequest request;
        Deliver deliver;
        HttpResponse response;
        std::chrono::milliseconds connectTimeout{0};
        std::chrono::milliseconds readTimeout{0};
        std::chrono::milliseconds totalTimeout{0};
        std::size_t maxBodyBytes = 0;
        // Runs on across redirects, though the collected headers are cleared at each new reply.
        std::size_t headerBytes = 0;
        SteadyClock::time_point started;
        std::string cookieFile;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // The silence time-out applies only once this is set; before that the connect time-out
        // rules.
        bool connected = false;
        SteadyClock::time_point lastActivity;
        // The totals last reported by curl, kept so that onProgress() can tell movement from a
        // mere repeat.
        curl_off_t uploaded = 0;
        curl_off_t downloaded = 0;
        // A callback can only stop the transfer; these flags let complete() say why it stopped.
        bool tooLarge = false;
        bool headersTooLarge = false;

        // The easy handle must have left the multi handle by now; complete() and abort() remove it
        // before their transfer is destroyed.
        ~Transfer() {
            if (headerList) curl_slist_free_all(headerList);
            if (easy) curl_easy_cleanup(easy);
        }
    };

    // One jar for each cookie file. The share is the live store that transfers using the file have
    // in common, and lastSaved is the text last known to be on disk.
    struct CookieJar {
        CURLSH* share = nullptr;
        std::string lastSaved;
    };

    static size_t onBody(char* data, size_t size, size_t count, void* context) {
        auto* transfer = static_cast<Transfer*>(context);
        // Counts the body after decoding. With a limit of 10 and 8 bytes held, a piece of 2 is
        // accepted and a piece of 3 ends the transfer.
        if (transfer->response.body.size() + size * count > transfer->maxBodyBytes) {
            transfer->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        transfer->response.body.append(data, size * count);
        transfer->lastActivity = SteadyClock::now();
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* context) {
        auto* transfer = static_cast<Transfer*>(context);
        std::string_view line(data, size * count);
        transfer->lastActivity = SteadyClock::now();
        transfer->headerBytes += line.size();
        if (transfer->headerBytes > kMaxHeaderBytes) {
            transfer->headersTooLarge = true;
            return 0;
        }
        // A new status line starts a new reply (after a redirect or a 100 Continue).
        if (line.starts_with("HTTP/")) {
            transfer->response.headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            // Splits at the first colon only, so "Host: a:80" keeps "a:80" as its value. The blank
            // line that closes the headers has no colon and is passed over.
            transfer->response.headers.emplace_back(trim(line.substr(0, colon)),
                                                    trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    // curl calls this when the connection is ready and the request is about to go out. Resetting
    // the clock keeps the time spent connecting out of the silence measured afterwards.
    static int onConnected(void* context, char*, char*, int, int) {
        auto* transfer = static_cast<Transfer*>(context);
        transfer->connected = true;
        transfer->lastActivity = SteadyClock::now();
        return CURL_PREREQFUNC_OK;
    }

    static int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded) {
        auto* transfer = static_cast<Transfer*>(context);
        // curl also calls this when nothing has moved, so only a changed total counts as activity.
        // Uploads count too, which keeps a long upload from being taken for silence.
        if (uploaded != transfer->uploaded || downloaded != transfer->downloaded) {
            transfer->uploaded = uploaded;
            transfer->downloaded = downloaded;
            transfer->lastActivity = SteadyClock::now();
        }
        // The bytes as they arrive, before any decoding: a compressed reply may be no longer
        // than the body it is allowed to expand to, give or take the encoding's own overhead.
        if (static_cast<std::size_t>(downloaded) > transfer->maxBodyBytes + kEncodingSlack) {
            transfer->tooLarge = true;
            return 1;  // aborts the transfer
        }
        return 0;
    }

    // Ends a request that got no usable reply, whether or not it was ever started.
    void finishWithError(Transfer& transfer, std::string error) {
        transfer.response.succeeded = false;
        transfer.response.errorText = std::move(error);
        deliver(transfer);
    }

    // Every submitted request ends here, which balances the count raised in submit(). The reply
    // carries the URL as requested, not the one a redirect led to.
    void deliver(Transfer& transfer) {
        transfer.response.url = transfer.request.url;
        transfer.response.tag = transfer.request.tag;
        if (!transfer.response.succeeded) {
            Log::warning("http %s: %s", transfer.request.url.c_str(),
                         transfer.response.errorText.c_str());
        }
        // The response is moved out, so nothing may read it afterwards. The count drops only after
        // the hand-over.
        if (transfer.deliver) transfer.deliver(std::move(transfer.response));
        --active_;
    }

    // Makes the jar at the first use of a file. The reference stays valid when other jars are
    // added, since a std::map does not move its elements.
    CookieJar& jarFor(const std::string& path) {
        auto found = jars_.find(path);
        if (found != jars_.end()) return found->second;
        CookieJar& jar = jars_[path];
        // The share has no lock functions, which is sound only while the handles using it all run
        // on the worker thread.
        jar.share = curl_share_init();
        curl_share_setopt(jar.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        // Cookies saved by an earlier run go into the shared store before any transfer uses it.
        std::string saved = FileUtils::shared().readText(path);
        jar.lastSaved = saved;
        // Cookies can be put into a share only through an easy handle, so a temporary one is
        // attached for loading; the cookies stay in the share after it is cleaned up.
        if (CURL* loader = curl_easy_init()) {
            curl_easy_setopt(loader, CURLOPT_SHARE, jar.share);
            curl_easy_setopt(loader, CURLOPT_COOKIEFILE, "");
            std::size_t start = 0;
            while (start < saved.size()) {
                std::size_t end = saved.find('\n', start);
                if (end == std::string::npos) end = saved.size();
                std::string line = trim(std::string_view(saved).substr(start, end - start));
                // In this file format a line starting with "#HttpOnly_" is a cookie and not a
                // comment; skipping it would lose that cookie at the next save.
                bool comment = line.starts_with("#") && !line.starts_with("#HttpOnly_");
                if (!line.empty() && !comment) {
                    curl_easy_setopt(loader, CURLOPT_COOKIELIST, line.c_str());
                }
                // When the last line has no line break, end is the size of the text and this steps
                // past it, which ends the loop.
                start = end + 1;
            }
            curl_easy_cleanup(loader);
        }
        return jar;
    }

    // Written by us rather than by the library so that the file is replaced atomically, like
    // every other file of the game.
    void saveCookies(Transfer& transfer) {
        auto found = jars_.find(transfer.cookieFile);
        if (found == jars_.end()) return;
        curl_slist* cookies = nullptr;
        // The list covers the whole shared store, not just the cookies this transfer received, so
        // the file can be written anew from it.
        if (curl_easy_getinfo(transfer.easy, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return;
        std::string text = kCookieFileHeader;
        for (curl_slist* item = cookies; item; item = item->next) {
            text += item->data;
            text += '\n';
        }
        curl_slist_free_all(cookies);
        // Most replies change no cookie; comparing the text spares a flushed write for each of
        // them.
        if (text == found->second.lastSaved) return;
        if (FileUtils::shared().writeText(transfer.cookieFile, text)) {
            // Updated only after a successful write, so a failed one is tried again when the next
            // transfer with this jar completes.
            found->second.lastSaved = std::move(text);
        }
    }

    // False (with the reply already delivered) when the request cannot be started.
    bool start(std::unique_ptr<Transfer>& owned) {
        // On success ownership moves to running_. On failure it stays with the caller, whose queue
        // entry then frees the transfer and its easy handle.
        Transfer& transfer = *owned;
        const HttpRequest& request = transfer.request;
        if (request.url.empty()) {
            finishWithError(transfer, "no URL");
            return false;
        }
        for (const auto& [name, value] : request.headers) {
            // A colon in the name would shift the point at which the line is split into name and
            // value.
            if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
                name.find(':') != std::string::npos) {
                finishWithError(transfer, "malformed request header \"" + name + "\"");
                return false;
            }
        }
        transfer.easy = curl_easy_init();
        if (!transfer.easy) {
            finishWithError(transfer, "cannot create a transfer");
            return false;
        }
        CURL* easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        // Keeps libcurl from using signals for time-outs, which do not work reliably in a program
        // with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A URL may come from a server's reply; nothing but the web is to be reached with it.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects have a protocol list of their own, so the line above does not cover them.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Bonbon");
        // libcurl takes 0 as "use the built-in default", so the value passed is kept at 1 or more.
        curl_easy_setopt(
            easy, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(std::max<long long>(1, transfer.connectTimeout.count())));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        // Refuses at once a reply whose announced length is already too long.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(transfer.maxBodyBytes + kEncodingSlack));
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Worker::onConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        // Without this curl does not call the progress function at all, and uploads would no
        // longer count as activity.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (request.method == HttpRequest::Method::Post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The size is given outright, so a body containing zero bytes is sent whole and not
            // cut at the first one.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            // curl does not copy this data; the body has to stay unchanged in the transfer until
            // the end.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        for (const auto& [name, value] : request.headers) {
            std::string line = name + ": " + value;
            // The list copies the line, so the local string may go; the list itself must live as
            // long as the transfer.
            transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
        }
        if (transfer.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
        if (!transfer.cookieFile.empty()) {
            CookieJar& jar = jarFor(transfer.cookieFile);
            curl_easy_setopt(easy, CURLOPT_SHARE, jar.share);
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        }
        // The total deadline counts from here, not from submit(). Time spent waiting for a free
        // connection to the host is included in it, but not in the silence.
        transfer.lastActivity = SteadyClock::now();
        transfer.started = transfer.lastActivity;
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            finishWithError(transfer, "cannot start the transfer");
            return false;
        }
        running_.emplace(easy, std::move(owned));
        return true;
    }

    // Takes the transfer out of running_ and out of the multi handle before delivering; the local
    // owner frees it at the end. The handle and the result come in as copies, because removing the
    // handle invalidates the message they were read from.
    void complete(CURL* easy, CURLcode result) {
        auto found = running_.find(easy);
        if (found == running_.end()) return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        running_.erase(found);
        curl_multi_remove_handle(multi_, easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->response.statusCode = status;
        // Done before delivery, so whoever receives the reply finds the file already brought up to
        // date, and while the easy handle still exists to be asked.
        if (!transfer->cookieFile.empty()) saveCookies(*transfer);
        if (result == CURLE_OK) {
            // Only 200 to 299 count as success. A 404 arrives with its body and headers, succeeded
            // false and the error text "HTTP 404".
            transfer->response.succeeded = status >= 200 && status < 300;
            if (!transfer->response.succeeded) {
                transfer->response.errorText = "HTTP " + std::to_string(status);
            }
            deliver(*transfer);
        } else if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            // Dropped so that a piece of a reply is not taken for the whole.
            transfer->response.body.clear();
            finishWithError(*transfer, "the reply is larger than " +
                                           std::to_string(transfer->maxBodyBytes) + " bytes");
        } else if (transfer->headersTooLarge) {
            transfer->response.body.clear();
            finishWithError(*transfer, "the reply's headers are larger than " +
                                           std::to_string(kMaxHeaderBytes) + " bytes");
        } else {
            // The buffer holds the more exact message when curl wrote one; otherwise the general
            // text for the code is used.
            std::string error = transfer->errorBuffer[0] ? std::string(transfer->errorBuffer)
                                                         : curl_easy_strerror(result);
            finishWithError(*transfer, std::move(error));
        }
    }

    // Ends a running transfer from our side, for a time-out or at shutdown. The status is filled
    // in if a reply had already begun.
    void abort(CURL* easy, std::string error) {
        auto found = running_.find(easy);
        if (found == running_.end()) return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        running_.erase(found);
        curl_multi_remove_handle(multi_, easy);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer->response.statusCode);
        finishWithError(*transfer, std::move(error));
    }

    // Deadlines, and time-outs of silence once connected, which the library measures only in
    // whole seconds; returns how long the worker may sleep before the next one can fall due.
    std::chrono::milliseconds enforceTimeouts() {
        auto now = SteadyClock::now();
        std::chrono::milliseconds sleep(1000);
        // Collected first and aborted after the loop, since abort() erases from running_ while it
        // would be iterated.
        std::vector<std::pair<CURL*, std::string>> expired;
        for (auto& [easy, transfer] : running_) {
            const auto taken =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer->started);
            if (taken >= transfer->totalTimeout) {
                expired.emplace_back(easy, "deadline: no whole reply within " +
                                               std::to_string(transfer->totalTimeout.count()) +
                                               " ms");
                continue;
            }
            // With a total of 300,000 ms and 299,980 ms taken, the worker may sleep at most 20 ms.
            sleep = std::min(sleep, transfer->totalTimeout - taken);
            // Until the connection stands, only the deadline above and curl's own connect time-out
            // apply.
            if (!transfer->connected) continue;
            auto silent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer->lastActivity);
            if (silent >= transfer->readTimeout) {
                expired.emplace_back(easy, "read time-out: no data for " +
                                               std::to_string(transfer->readTimeout.count()) +
                                               " ms");
            } else {
                sleep = std::min(sleep, transfer->readTimeout - silent);
            }
        }
        for (auto& [easy, error] : expired) abort(easy, std::move(error));
        // With transfers running the worker looks again at least every 50 ms; when idle it may
        // sleep up to 1000 ms. The lower bound of 1 ms keeps the loop from spinning.
        if (!running_.empty()) sleep = std::min(sleep, std::chrono::milliseconds(50));
        return std::max(sleep, std::chrono::milliseconds(1));
    }

    void run() {
        while (true) {
            std::deque<std::unique_ptr<Transfer>> arrived;
            bool stopping;
            {
                std::lock_guard lock(mutex_);
                // Takes the whole queue in one step, so the lock is not held while transfers start
                // or replies are delivered.
                arrived.swap(incoming_);
                stopping = stopping_;
            }
            // The flag and the queue were read under one lock, and submit() refuses once the flag
            // is set, so no request can be left behind unanswered.
            if (stopping) {
                for (auto& transfer : arrived) finishWithError(*transfer, "cancelled");
                // The handles are copied first because abort() erases from running_.
                std::vector<CURL*> handles;
                for (auto& [easy, transfer] : running_) handles.push_back(easy);
                for (CURL* easy : handles) abort(easy, "cancelled");
                return;
            }
            for (auto& transfer : arrived) start(transfer);

            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            int left = 0;
            // Finished transfers are collected before the time-outs are checked, so a reply that
            // is already complete is not reported as late.
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg == CURLMSG_DONE)
                    complete(message->easy_handle, message->data.result);
            }
            std::chrono::milliseconds sleep = enforceTimeouts();
            // Returns on socket activity, on a wake-up from submit() or the destructor, or when
            // the sleep is over.
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(sleep.count()), nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    // Requests submitted and not yet delivered, including those still in the queue.
    std::atomic<std::size_t> active_{0};
    // Touched by the worker thread only.
    std::map<CURL*, std::unique_ptr<Transfer>> running_;
    // Kept until the worker is destroyed, so each cookie file is read once; changes made to it
    // from outside later are not seen.
    std::map<std::string, CookieJar> jars_;
};

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    // Replies are posted there until the worker stops, so it must outlive the client.
    MainThreadQueue::shared();
    worker_ = std::make_unique<Worker>();
}

HttpClient::~HttpClient() = default;

void HttpClient::send(HttpRequest request, Callback callback) {
    // This function runs on the worker thread, or on the caller's when the request is refused, so
    // it only posts the reply on. Without a callback the reply is dropped.
    worker_->submit(std::move(request), [callback = std::move(callback)](HttpResponse response) {
        if (!callback) return;
        MainThreadQueue::shared().post([callback, response = std::move(response)]() mutable {
            callback(std::move(response));
        });
    });
}

HttpResponse HttpClient::sendAndWait(HttpRequest request) {
    // Shared because std::function needs a target that can be copied, and a promise can only be
    // moved.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    std::future<HttpResponse> reply = promise->get_future();
    worker_->submit(std::move(request),
                    [promise](HttpResponse response) { promise->set_value(std::move(response)); });
    // The promise is fulfilled directly and not through the main-thread queue, so the main thread
    // can block here without waiting for itself.
    return reply.get();
}

void HttpClient::setLimits(std::chrono::milliseconds total, std::size_t maxBodyBytes) {
    // A value of zero or less leaves the present limit. Changes apply to requests submitted
    // afterwards.
    if (total.count() > 0) worker_->totalTimeoutMs = total.count();
    if (maxBodyBytes > 0) worker_->maxBodyBytes = maxBodyBytes;
}

std::chrono::milliseconds HttpClient::totalTimeout() const {
    return std::chrono::milliseconds(worker_->totalTimeoutMs.load());
}

std::size_t HttpClient::maxBodyBytes() const {
    return worker_->maxBodyBytes.load();
}

void HttpClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read) {
    // As in setLimits(), a value that is not positive changes nothing, so one time-out can be set
    // without the other.
    if (connect.count() > 0) worker_->connectTimeoutMs = connect.count();
    if (read.count() > 0) worker_->readTimeoutMs = read.count();
}

std::chrono::milliseconds HttpClient::connectTimeout() const {
    return std::chrono::milliseconds(worker_->connectTimeoutMs.load());
}

std::chrono::milliseconds HttpClient::readTimeout() const {
    return std::chrono::milliseconds(worker_->readTimeoutMs.load());
}

std::string HttpClient::defaultCookieFile() {
    // writablePath() ends in "/" and tries to create the directory, which the atomic write of the
    // cookies needs to exist.
    return FileUtils::shared().writablePath() + "cookies.txt";
}

std::size_t HttpClient::activeCount() const {
    return worker_->activeCount();
}

}  // namespace engine
