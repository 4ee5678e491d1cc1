/*
 * Serves the game's calls to AppActivity on the desktop: it opens web pages, keeps an install
 * identifier, and passes purchases to AnalyticsDelivery and push data to DesktopReminders. A page
 * goes through isOpenableUrl, then to the replaced starter if there is one, else to startProgram,
 * whose background thread learns how the browser program ended. Failures that come so late reach
 * the player as a notice on the main thread. One mutex guards the two replaceable settings and the
 * identifier's file.
 */
#include "platform/DesktopLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "platform/AnalyticsDelivery.h"
#include "platform/DesktopReminders.h"
#include "platform/DesktopSheets.h"
#include "platform/JavaBridge.h"

// The child gets the game's own environment through this, so it finds the same display and
// session.
extern char** environ;

namespace {

// Guards programStarter, browserProgram and the reading and making of the install identifier.
std::mutex launcherMutex;
DesktopLauncher::ProgramStarter programStarter;
std::string browserProgram = "xdg-open";

const std::string kClass = JavaBridge::appClass("AppActivity");

struct JavaMethod {
    const char* name;
    const char* signature;
};

// registerJavaMethods picks these by index, so their order must stay in step with it.
constexpr JavaMethod kMethods[] = {
    {"launchBrowser_NativeLauncher", "(Ljava/lang/String;)V"},
    {"createUUID_NativeLauncher", "()Ljava/lang/String;"},
    {"sendAdBrixPurchase_NativeLauncher",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;DDILjava/lang/String;)V"},
    {"addPushData_NativeLauncher", "(IILjava/lang/String;)V"},
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

std::string makeUuid() {
    // Version 4 (random) in the usual 8-4-4-4-12 form.
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t word = engine::Random::next32();
        for (int j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    // The upper half of byte 6 becomes the version: 0xff turns into 0x0f and then 0x4f.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become 10, the standard variant: 0xff turns into 0x3f and then
    // 0xbf, so its first digit is 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at characters 8, 13, 18 and 23, the places
        // isUuid looks at.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    return text;
}

// Tests the shape only, 36 characters with hex digits and dashes in place; the version and variant
// digits may be anything, and capitals pass.
bool isUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}  // namespace

bool DesktopLauncher::isOpenableUrl(std::string_view url) {
    std::size_t hostStart;
    if (startsWithIgnoringCase(url, "https://")) {
        hostStart = 8;
    } else if (startsWithIgnoringCase(url, "http://")) {
        hostStart = 7;
    } else {
        return false;
    }
    if (hostStart >= url.size() || url[hostStart] == '/') return false;
    // A space or control character is never part of a well-formed address; refusing them keeps
    // what reaches the browser exactly one address.
    for (const char c : url) {
        // Without the cast, bytes of non-ASCII letters would be negative where char is signed and
        // be refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

bool DesktopLauncher::startProgram(const std::vector<std::string>& argv,
                                   std::function<void(int status)> ended) {
    if (argv.empty()) return false;
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    // The list must end with a null pointer. The others point into argv's strings, which outlive
    // the call.
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
        engine::Log::error("launcher: cannot start %s", argv[0].c_str());
        return false;
    }
    // Waiting for the child keeps it from staying behind as a zombie. `ended` runs on this thread,
    // not on the caller's, so it must not touch the window directly.
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        waitpid(pid, &status, 0);
        if (ended) ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

void DesktopLauncher::tellCannotOpen() {
    // The player pressed a button and must learn why nothing happened.
    engine::MainThreadQueue::shared().post([] {
        DesktopSheets::showNotice(DesktopSheets::localText("notice_no_browser", kCannotOpenText));
    });
}

bool DesktopLauncher::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        engine::Log::error("launcher: refused to open a page that is not an http(s) address");
        return false;
    }
    ProgramStarter starter;
    std::vector<std::string> argv;
    {
        std::lock_guard lock(launcherMutex);
        starter = programStarter;
        // Copied so the lock is free while the program starts; a starter may then call the setters
        // without a deadlock.
        argv = {browserProgram, url};
    }
    // A replaced starter's answer is returned as it is, with no notice to the player.
    if (starter) return starter(argv);
    // xdg-open itself may be there but find no browser to hand the page to: it says so by its
    // exit status.
    const std::string program = argv[0];
    const bool started = startProgram(argv, [program](int status) {
        if (status == 0) return;
        engine::Log::error("launcher: %s could not open the page (status %d)", program.c_str(),
                           status);
        tellCannotOpen();
    });
    if (!started) tellCannotOpen();
    // True means that the program started, not that the page opened; that failure shows up later,
    // through the callback above.
    return started;
}

void DesktopLauncher::setProgramStarter(ProgramStarter starter) {
    std::lock_guard lock(launcherMutex);
    programStarter = std::move(starter);
}

void DesktopLauncher::setBrowserProgram(std::string program) {
    std::lock_guard lock(launcherMutex);
    browserProgram = std::move(program);
}

std::string DesktopLauncher::installId() {
    // Held from the read to the write, so two first calls at once cannot make two different
    // identifiers.
    std::lock_guard lock(launcherMutex);
    auto& files = engine::FileUtils::shared();
    const std::string path = files.writablePath() + kInstallIdFileName;
    std::string stored = files.readText(path);
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    if (isUuid(stored)) return stored;
    if (!stored.empty())
        engine::Log::error("launcher: %s is damaged; making a new one", path.c_str());

    const std::string id = makeUuid();
    // An identifier that was not stored would differ at the next call, so the caller gets ""
    // instead.
    if (!files.writeText(path, id)) {
        engine::Log::error("launcher: cannot store %s", path.c_str());
        return "";
    }
    return id;
}

void DesktopLauncher::registerJavaMethods() {
    using Arguments = std::vector<JavaBridge::Argument>;
    JavaBridge::registerStaticMethod(kClass, kMethods[0].name, kMethods[0].signature,
                                     [](const Arguments& arguments) {
                                         // The result is dropped, as the Java method returns
                                         // nothing: a refused address is only logged, and a failed
                                         // start shows the notice.
                                         openUrl(std::get<std::string>(arguments[0]));
                                         return JavaBridge::Result{};
                                     });
    JavaBridge::registerStaticMethod(
        kClass, kMethods[1].name, kMethods[1].signature,
        [](const Arguments&) { return JavaBridge::Result{installId()}; });
    JavaBridge::registerStaticMethod(
        kClass, kMethods[2].name, kMethods[2].signature, [](const Arguments& arguments) {
            // The arguments are passed on unchanged, in the order of the signature.
            AnalyticsDelivery::append(kPurchaseService, "sendAdBrixPurchase", arguments);
            return JavaBridge::Result{};
        });
    JavaBridge::registerStaticMethod(
        kClass, kMethods[3].name, kMethods[3].signature, [](const Arguments& arguments) {
            DesktopReminders::schedule(std::get<std::int32_t>(arguments[0]),
                                       std::get<std::int32_t>(arguments[1]),
                                       std::get<std::string>(arguments[2]));
            return JavaBridge::Result{};
        });
}

void DesktopLauncher::unregisterJavaMethods() {
    for (const JavaMethod& method : kMethods)
        JavaBridge::unregisterStaticMethod(kClass, method.name, method.signature);
}
