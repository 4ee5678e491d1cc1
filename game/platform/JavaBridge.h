// Our stand-in for the engine's Java bridge: static methods of the app's "Java" classes, looked up
// by class, name and signature at every call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// On a phone the game calls into the app's Java classes (AppActivity, AdMob, HouseAd,
// GoogleAnalytics, Tenjin) by class name, method name and JNI signature. Here the "Java side" is
// whatever registered itself under those three names: the desktop analytics delivery, simulated
// ads, tests. As on a phone, a call to a class or method that nobody provides does nothing.
//
// Signatures are JNI's: "(Ljava/lang/String;I)V" takes a string and an int and returns nothing.
// Supported parameter and result types: Z (bool), I (int), J (64-bit int), F (float),
// D (double), Ljava/lang/String; (string), and V for no result. The arguments of a call are
// checked against its signature; a mismatch is a programming error, logged and not delivered.
//
// Thread-safe; a method runs on the calling thread and may call the bridge itself.
class JavaBridge {
public:
    using Argument = std::variant<bool, std::int32_t, std::int64_t, float, double, std::string>;
    using Result =
        std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;
    using Method = std::function<Result(const std::vector<Argument>& arguments)>;

    // The app's Java package, in JNI form.
    static constexpr std::string_view kAppPackage = "com/bonbon/game";
    // kAppPackage + "/" + name, e.g. appClass("GoogleAnalytics").
    static std::string appClass(std::string_view name);

    // Provides (or replaces) a static method. False when the signature is malformed or uses a
    // type the bridge does not carry.
    static bool registerStaticMethod(std::string className, std::string methodName,
                                     std::string signature, Method method);
    static void unregisterStaticMethod(const std::string& className, const std::string& methodName,
                                       const std::string& signature);
    // Removes every method of the class.
    static void unregisterClass(const std::string& className);
    static bool hasStaticMethod(const std::string& className, const std::string& methodName,
                                const std::string& signature);

    // Calls the method; nothing when it is not provided or the arguments do not match.
    static std::optional<Result> callStaticMethod(const std::string& className,
                                                  const std::string& methodName,
                                                  const std::string& signature,
                                                  std::vector<Argument> arguments);
    // The same for a method without a result; true when it was delivered.
    template <class... Arguments>
    static bool callStaticVoidMethod(const std::string& className, const std::string& methodName,
                                     const std::string& signature, Arguments&&... arguments) {
        std::vector<Argument> list;
        (list.emplace_back(toArgument(std::forward<Arguments>(arguments))), ...);
        return callStaticMethod(className, methodName, signature, std::move(list)).has_value();
    }

private:
    static Argument toArgument(bool value) { return value; }
    static Argument toArgument(std::int32_t value) { return value; }
    static Argument toArgument(std::int64_t value) { return value; }
    static Argument toArgument(float value) { return value; }
    static Argument toArgument(double value) { return value; }
    static Argument toArgument(std::string value) { return value; }
    static Argument toArgument(const char* value) { return std::string(value); }
    static Argument toArgument(std::string_view value) { return std::string(value); }
};
