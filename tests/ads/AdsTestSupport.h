// Shared pieces of the advertising tests: a recording "Java side" and a fresh writable directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "platform/JavaBridge.h"

namespace adstest {

struct JavaCall {
    std::string className;
    std::string method;
    std::string signature;
    std::vector<JavaBridge::Argument> arguments;
};

// Provides the given static methods and records every call to them; "Z" methods answer `answer`,
// "Ljava/lang/String;" ones answer "recorded".
class JavaRecorder {
public:
    struct Method {
        std::string className;
        std::string name;
        std::string signature;
    };

    // Each handler keeps a pointer to this recorder and its own copy of the method entry. The end
    // of the signature picks the answer: "(I)Z" gives the bool, one ending in
    // ")Ljava/lang/String;" gives the text, and others give an empty Result. A signature must not
    // be empty, because back() reads its last character.
    explicit JavaRecorder(std::vector<Method> methods, bool answer = true)
        : methods_(std::move(methods)) {
        for (const Method& method : methods_) {
            const bool returnsBool = method.signature.back() == 'Z';
            const bool returnsText = method.signature.ends_with(")Ljava/lang/String;");
            JavaBridge::registerStaticMethod(
                method.className, method.name, method.signature,
                [this, method, returnsBool, returnsText,
                 answer](const std::vector<JavaBridge::Argument>& arguments) {
                    // The same lock guards take(), so a call may arrive on another thread while a
                    // test collects.
                    std::lock_guard lock(mutex_);
                    calls_.push_back({method.className, method.name, method.signature, arguments});
                    if (returnsBool) return JavaBridge::Result{answer};
                    if (returnsText) return JavaBridge::Result{std::string("recorded")};
                    return JavaBridge::Result{};
                });
        }
    }
    // The handlers point at this object, so they have to be unregistered before it goes away.
    ~JavaRecorder() {
        for (const Method& method : methods_)
            JavaBridge::unregisterStaticMethod(method.className, method.name, method.signature);
    }
    JavaRecorder(const JavaRecorder&) = delete;
    JavaRecorder& operator=(const JavaRecorder&) = delete;

    // Leaves an empty list behind, so a second take() returns only the calls made since the first.
    std::vector<JavaCall> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

private:
    std::vector<Method> methods_;
    std::mutex mutex_;
    std::vector<JavaCall> calls_;
};

class WritableDirectory {
public:
    WritableDirectory() {
        // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real
        // name. The added slash lets tests append a file name directly to path().
        std::string pattern = std::string(::testing::TempDir()) + "bonbon-ads-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot create " << pattern;
        path_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(path_);
    }
    ~WritableDirectory() {
        engine::FileUtils::shared().removeDirectory(path_);
        engine::FileUtils::shared().setWritablePath("");
    }
    // A copy would remove the directory while the other object still uses it.
    WritableDirectory(const WritableDirectory&) = delete;
    WritableDirectory& operator=(const WritableDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace adstest
