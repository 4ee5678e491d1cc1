/*
 * Plays the part of an ad SDK for the game. Bridge calls change one state under one mutex, a timed
 * worker thread stands in for loading and fetching, and cards posted to the main thread stand in
 * for the advertisements. An interstitial or movie goes from loaded to shown to closed, and its
 * close reports to the game and starts the next load. The game's native methods are called with
 * the mutex released, because they may call straight back into the methods registered here. House
 * advertisements are fetched on the worker, where a generation number tells a cancelled one apart.
 */
#include "platform/DesktopAds.h"

#include <rapidjson/document.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/JsonReader.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"
#include "platform/DesktopSheets.h"
#include "platform/JavaBridge.h"

namespace {

using Clock = std::chrono::steady_clock;
using Arguments = std::vector<JavaBridge::Argument>;

// The simulated SDKs' own thread: runs tasks at their due time, in order.
class JavaThread {
public:
    // The thread starts with the first task, so a process that never posts has none. Tasks due at
    // the same instant keep the order of posting, because a multimap inserts equal keys behind one
    // another.
    void post(double delaySeconds, std::function<void()> task) {
        std::lock_guard lock(mutex_);
        // What a task posts while the thread is being stopped is dropped with the rest.
        if (stopping_ || closed_) return;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(delaySeconds));
        tasks_.emplace(due, std::move(task));
        // Wakes the thread even when it already waits for another task, since the new one may be
        // due earlier.
        wake_.notify_all();
    }

    // Waits out the delays too: a task posted for ten seconds from now holds the caller that long.
    // A task that posts another leaves the list non-empty, so the wait covers the whole chain.
    // Called from a task it would never return, as busy_ stays true until that task ends.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
    }

    // Drops the waiting tasks but lets a running one finish. It must not be called from a task,
    // because a thread cannot join itself.
    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            tasks_.clear();
            wake_.notify_all();
            // Taken out under the lock and joined outside it: run() needs the mutex to see
            // stopping_ and leave. The member is then empty, so a later post starts a new thread.
            thread = std::move(thread_);
        }
        if (thread.joinable()) thread.join();
        std::lock_guard lock(mutex_);
        // Cleared again so that the object can be used after a stop, as registerJavaMethods does.
        stopping_ = false;
        busy_ = false;
        idle_.notify_all();
    }

    // Stops the thread for good: the process is ending.
    void close() {
        {
            std::lock_guard lock(mutex_);
            // Set before stop(), which clears stopping_ at its end; from then on closed_ alone
            // keeps a late post from starting a new thread.
            closed_ = true;
        }
        stop();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (tasks_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = tasks_.begin();
            if (first->first > Clock::now()) {
                // A copy: a stop may clear the task list, and its times with it, while this waits.
                const Clock::time_point due = first->first;
                // Ends at the due time, at a new post or at a stop. Whichever it was, the loop
                // looks at the list afresh, so a spurious wake does no harm.
                wake_.wait_until(lock, due);
                continue;
            }
            auto task = std::move(first->second);
            tasks_.erase(first);
            // Set before the lock is released: the list may be empty now, and waitUntilIdle must
            // not take that for idle while the task runs.
            busy_ = true;
            // A task runs unlocked because it may post further tasks, as the house advertisement
            // does, and post takes this mutex.
            lock.unlock();
            task();
            lock.lock();
            busy_ = false;
            if (tasks_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::multimap<Clock::time_point, std::function<void()>> tasks_;
    std::thread thread_;
    bool busy_ = false;
    bool stopping_ = false;
    bool closed_ = false;
};

JavaThread& javaThread() {
    // The thread outlives nothing it reads: it is stopped at exit, before the settings and names
    // below (made before main) are destroyed.
    static JavaThread* thread = [] {
        auto* made = new JavaThread();
        std::atexit([] { javaThread().close(); });
        return made;
    }();
    return *thread;
}

// Guards the state, the timing, movieLoading and the house advertisement's key and generation. It
// is not recursive, so nothing that locks it, such as loadSeconds or loadMovie, may be called
// while it is held.
std::mutex stateMutex;
DesktopAds::State current;
DesktopAds::Timing timing;
// True from the posting of a movie load until it falls due, so that repeated requests make one
// load and one report.
bool movieLoading = false;
// Kept apart from State, which state() hands out whole.
std::string houseAdKey;
// Bumped by cancelInterstitial of the house advertisement, so a fetch or view in progress
// knows it was cancelled.
int houseAdGeneration = 0;

const std::string kAdMob = JavaBridge::appClass("AdMob");
const std::string kHouseAd = JavaBridge::appClass("HouseAd");

// The class name is a reference, so the two names above must be defined before the table that uses
// them.
struct JavaMethod {
    const std::string& className;
    const char* name;
    const char* signature;
};

// Matched by position with the list of actions in registerJavaMethods: a method added or moved
// here must be added or moved there as well.
const JavaMethod kMethods[] = {
    {kAdMob, "initBanner", "(Ljava/lang/String;)V"},
    {kAdMob, "showBanner", "()V"},
    {kAdMob, "hideBanner", "()V"},
    {kAdMob, "setBannerTop", "()V"},
    {kAdMob, "setBannerBottom", "()V"},
    {kAdMob, "initInterstitial", "(Ljava/lang/String;)V"},
    {kAdMob, "showInterstitial", "()V"},
    {kAdMob, "isInterstitialAvailable", "()Z"},
    {kAdMob, "initRectangle", "(Ljava/lang/String;)V"},
    {kAdMob, "showRectangle", "()V"},
    {kAdMob, "hideRectangle", "()V"},
    {kAdMob, "setRectangleBottomMargin", "(F)V"},
    {kAdMob, "initMovieReward", "(Ljava/lang/String;)V"},
    {kAdMob, "loadMovieReward", "()V"},
    {kAdMob, "showMovieReward", "()V"},
    {kAdMob, "isMovieAvailable", "()Z"},
    {kHouseAd, "initInterstitial", "(Ljava/lang/String;Ljava/lang/String;)V"},
    {kHouseAd, "showInterstitial", "()V"},
    {kHouseAd, "cancelInterstitial", "()V"},
};

// Reports to the game through the native methods of AdMob (nothing when they are not bound).
void callNative(const char* name) {
    JavaBridge::callStaticVoidMethod(kAdMob, name, "()V");
}

void callNativeSetRewarded(bool rewarded) {
    JavaBridge::callStaticVoidMethod(kAdMob, "setRewarded", "(Z)V", rewarded);
}

double loadSeconds() {
    std::lock_guard lock(stateMutex);
    return timing.loadSeconds;
}

void loadInterstitial() {
    javaThread().post(loadSeconds(), [] {
        std::lock_guard lock(stateMutex);
        // The unit is looked at when the load falls due, not when it was posted.
        if (!current.interstitialUnitId.empty()) current.interstitialLoaded = true;
    });
}

void loadMovie() {
    {
        std::lock_guard lock(stateMutex);
        // Nothing to load without a unit, and nothing to do when a movie is ready or on its way.
        if (current.movieUnitId.empty() || current.movieLoaded || movieLoading) return;
        movieLoading = true;
    }
    javaThread().post(loadSeconds(), [] {
        {
            std::lock_guard lock(stateMutex);
            movieLoading = false;
            current.movieLoaded = true;
        }
        callNative("DidLoadMovieReward");
    });
}

void interstitialClosed() {
    {
        std::lock_guard lock(stateMutex);
        current.interstitialShown = false;
    }
    // Reported after the flag is cleared, so a game that asks from inside the callback no longer
    // finds the interstitial shown. The next load starts only after that.
    callNative("DidHideInterstitial");
    loadInterstitial();
}

void showInterstitial() {
    float closeAfter;
    {
        std::lock_guard lock(stateMutex);
        if (!current.interstitialLoaded || current.interstitialShown) return;
        // Loaded and shown change together under the lock, so a second call made before the card
        // appears returns above and the show is counted once.
        current.interstitialLoaded = false;
        current.interstitialShown = true;
        ++current.interstitialShows;
        closeAfter = static_cast<float>(timing.closeAfterSeconds);
    }
    // The card is a node of the window, made on the main thread whoever asked for it.
    engine::MainThreadQueue::shared().post([closeAfter] {
        // With no window to show it in, the advertisement is over at once: the game must never
        // wait for a close that cannot come.
        if (!DesktopSheets::showInterstitialCard(closeAfter, &interstitialClosed))
            interstitialClosed();
    });
}

void movieClosed(bool watched) {
    {
        std::lock_guard lock(stateMutex);
        current.movieShown = false;
        current.movieWatched = watched;
    }
    callNative("OnMovieRewardClosed");
    // Passes the checks in loadMovie because showMovie cleared movieLoaded; the next
    // DidLoadMovieReward comes loadSeconds later.
    loadMovie();
}

void showMovie() {
    float length;
    {
        std::lock_guard lock(stateMutex);
        // One loaded movie gives one show, as with the interstitial.
        if (!current.movieLoaded || current.movieShown) return;
        current.movieLoaded = false;
        current.movieShown = true;
        current.movieWatched = false;
        ++current.movieShows;
        length = static_cast<float>(timing.videoSeconds);
    }
    engine::MainThreadQueue::shared().post([length] {
        // A new movie has earned nothing yet.
        callNativeSetRewarded(false);
        callNative("OnMovieRewardShowed");
        // The reward is earned when the video reaches its end, before the player closes it.
        if (!DesktopSheets::showRewardedVideoCard(
                length, [] { callNativeSetRewarded(true); }, &movieClosed))
            movieClosed(false);
    });
}

void showHouseAd() {
    int generation;
    engine::HttpRequest request;
    {
        std::lock_guard lock(stateMutex);
        if (current.houseAdUrl.empty() || current.houseAdShown) return;
        // Remembered to recognise a cancel. If 3 is taken here and cancelInterstitial makes it 4
        // during the fetch, the reply finds 3 != 4 and is dropped without touching the state.
        generation = houseAdGeneration;
        request = engine::HttpRequest::get(current.houseAdUrl);
        request.header("X-House-Ad-Key", houseAdKey);
    }
    javaThread().post(0.0, [generation, request]() mutable {
        // Blocks the simulated thread and not the game's; loads that fall due meanwhile run after
        // the reply.
        const engine::HttpResponse reply = engine::HttpClient::shared().sendAndWait(request);
        std::string error = reply.errorText;
        if (reply.succeeded) {
            rapidjson::Document list;
            if (!engine::json::parse(list, reply.body) || !list.IsObject())
                error = "not a JSON object";
        }
        double view;
        {
            std::lock_guard lock(stateMutex);
            if (generation != houseAdGeneration) return;
            // Also written on success, when it is empty and so clears the error of an earlier
            // fetch.
            current.houseAdError = error;
            if (!error.empty()) {
                engine::Log::error("house ad: %s: %s", reply.url.c_str(), error.c_str());
                return;
            }
            current.houseAdList = reply.body;
            current.houseAdShown = true;
            ++current.houseAdShows;
            view = timing.videoSeconds;
        }
        javaThread().post(view, [generation] {
            std::lock_guard lock(stateMutex);
            // Checked again, since after a cancel the flag may belong to a later showing, which
            // this timer must not end.
            if (generation == houseAdGeneration) current.houseAdShown = false;
        });
    });
}

// Adapts an action to the bridge's form. The lambdas passed in capture nothing, which is what lets
// them become plain function pointers. A missing argument or one of another type throws instead of
// reaching the action.
JavaBridge::Method withText(void (*action)(const std::string&)) {
    return [action](const Arguments& arguments) {
        action(std::get<std::string>(arguments.at(0)));
        return JavaBridge::Result{};
    };
}

JavaBridge::Method plain(void (*action)()) {
    return [action](const Arguments&) {
        action();
        return JavaBridge::Result{};
    };
}

JavaBridge::Method answer(bool (*query)()) {
    return [query](const Arguments&) { return JavaBridge::Result{query()}; };
}

template <class Change>
void change(Change&& apply) {
    // Held while apply runs, so apply may only touch the state. That is why initInterstitial and
    // initMovieReward start their load after change has returned.
    std::lock_guard lock(stateMutex);
    apply(current);
}

}  // namespace

void DesktopAds::registerJavaMethods() {
    // Stopped before the reset, so that no task of an earlier registration writes into the fresh
    // state. The tasks it drops include a movie load, hence movieLoading is cleared by hand below.
    // The timing is left as it was set.
    javaThread().stop();
    {
        std::lock_guard lock(stateMutex);
        current = State{};
        movieLoading = false;
        houseAdKey.clear();
        ++houseAdGeneration;
    }
    using S = State;
    const JavaBridge::Method methods[] = {
        withText([](const std::string& unitId) {
            change([&](S& s) {
                s.bannerUnitId = unitId;
                s.bannerShown = true;
            });
        }),
        plain([] { change([](S& s) { s.bannerShown = !s.bannerUnitId.empty(); }); }),
        plain([] { change([](S& s) { s.bannerShown = false; }); }),
        plain([] { change([](S& s) { s.bannerTop = true; }); }),
        plain([] { change([](S& s) { s.bannerTop = false; }); }),
        withText([](const std::string& unitId) {
            change([&](S& s) { s.interstitialUnitId = unitId; });
            loadInterstitial();
        }),
        plain(&showInterstitial),
        answer([] {
            std::lock_guard lock(stateMutex);
            return current.interstitialLoaded && !current.interstitialShown;
        }),
        withText(
            [](const std::string& unitId) { change([&](S& s) { s.rectangleUnitId = unitId; }); }),
        plain([] { change([](S& s) { s.rectangleShown = !s.rectangleUnitId.empty(); }); }),
        plain([] { change([](S& s) { s.rectangleShown = false; }); }),
        [](const Arguments& arguments) {
            const float margin = std::get<float>(arguments.at(0));
            change([&](S& s) { s.rectangleBottomMargin = margin; });
            return JavaBridge::Result{};
        },
        withText([](const std::string& unitId) {
            change([&](S& s) { s.movieUnitId = unitId; });
            loadMovie();
        }),
        plain(&loadMovie),
        plain(&showMovie),
        answer([] {
            std::lock_guard lock(stateMutex);
            return current.movieLoaded && !current.movieShown;
        }),
        [](const Arguments& arguments) {
            std::lock_guard lock(stateMutex);
            // Only stores the address and key; the fetch waits for showInterstitial.
            current.houseAdUrl = std::get<std::string>(arguments.at(0));
            houseAdKey = std::get<std::string>(arguments.at(1));
            return JavaBridge::Result{};
        },
        plain(&showHouseAd),
        plain([] {
            std::lock_guard lock(stateMutex);
            // One step cancels both a fetch in progress and the timer of a showing, since each
            // compares its own number with this one.
            ++houseAdGeneration;
            current.houseAdShown = false;
        }),
    };
    // Catches a missing entry but not two entries in the wrong order.
    static_assert(std::size(methods) == std::size(kMethods));
    for (std::size_t i = 0; i < std::size(kMethods); ++i) {
        JavaBridge::registerStaticMethod(kMethods[i].className, kMethods[i].name,
                                         kMethods[i].signature, methods[i]);
    }
}

// The methods go first and the thread after them, because a call arriving in between could post a
// task and start the thread again. The state stays readable.
void DesktopAds::unregisterJavaMethods() {
    for (const JavaMethod& method : kMethods)
        JavaBridge::unregisterStaticMethod(method.className, method.name, method.signature);
    javaThread().stop();
}

void DesktopAds::setTiming(Timing newTiming) {
    // Applies to loads and shows that begin later; a task already posted keeps its due time.
    std::lock_guard lock(stateMutex);
    timing = newTiming;
}

DesktopAds::State DesktopAds::state() {
    std::lock_guard lock(stateMutex);
    return current;
}

void DesktopAds::waitUntilIdle() {
    // Covers the simulated thread only: a card still open in the window does not count as work.
    javaThread().waitUntilIdle();
}
