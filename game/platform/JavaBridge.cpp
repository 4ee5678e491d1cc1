/*
 * Keeps a process-wide table of callable functions, keyed by class name, method name and signature
 * text, and runs them on request. Registration parses the signature into kinds first, so a stored
 * entry comes with a readable signature. A call finds its entry under the registry mutex, copies
 * it, releases the mutex, checks the arguments against the parsed kinds and runs the copy. An
 * unregistered name gives an empty result without a log line, while mismatched arguments are
 * logged.
 */
#include "platform/JavaBridge.h"

#include <map>
#include <mutex>
#include <tuple>

#include "engine/io/Log.h"

namespace {

enum class Kind { Bool, Int, Long, Float, Double, String, Void };

struct Signature {
    std::vector<Kind> parameters;
    Kind result = Kind::Void;
};

// Reads one type code at `at` and moves `at` past it, so parseSignature can call it in a loop. On
// failure `at` may already have moved; the caller gives up the parse then.
std::optional<Kind> readKind(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    switch (text[at++]) {
        case 'Z':
            return Kind::Bool;
        case 'I':
            return Kind::Int;
        case 'J':
            return Kind::Long;
        case 'F':
            return Kind::Float;
        case 'D':
            return Kind::Double;
        case 'V':
            return Kind::Void;
        case 'L': {
            constexpr std::string_view kString = "java/lang/String;";
            if (text.substr(at, kString.size()) != kString) return std::nullopt;
            at += kString.size();
            return Kind::String;
        }
        default:
            return std::nullopt;
    }
}

std::optional<Signature> parseSignature(std::string_view text) {
    if (text.empty() || text[0] != '(') return std::nullopt;
    Signature signature;
    std::size_t at = 1;
    while (at < text.size() && text[at] != ')') {
        const auto kind = readKind(text, at);
        if (!kind || *kind == Kind::Void) return std::nullopt;
        signature.parameters.push_back(*kind);
    }
    if (at >= text.size()) return std::nullopt;
    ++at;
    const auto result = readKind(text, at);
    if (!result || at != text.size()) return std::nullopt;
    signature.result = *result;
    return signature;
}

// The variant must hold exactly the declared type, with no widening: a 32-bit 5 passed for J is a
// mismatch.
bool matches(Kind kind, const JavaBridge::Argument& argument) {
    switch (kind) {
        case Kind::Bool:
            return std::holds_alternative<bool>(argument);
        case Kind::Int:
            return std::holds_alternative<std::int32_t>(argument);
        case Kind::Long:
            return std::holds_alternative<std::int64_t>(argument);
        case Kind::Float:
            return std::holds_alternative<float>(argument);
        case Kind::Double:
            return std::holds_alternative<double>(argument);
        case Kind::String:
            return std::holds_alternative<std::string>(argument);
        case Kind::Void:
            return false;
    }
    return false;
}

struct Entry {
    Signature signature;
    JavaBridge::Method method;
};

using Name = std::tuple<std::string, std::string, std::string>;

std::mutex registryMutex;
std::map<Name, Entry>& registry() {
    // Never deleted, so calls during static destruction still find the map. Callers hold
    // registryMutex while they use it.
    static auto* methods = new std::map<Name, Entry>();
    return *methods;
}

}  // namespace

std::string JavaBridge::appClass(std::string_view name) {
    return std::string(kAppPackage) + "/" + std::string(name);
}

bool JavaBridge::registerStaticMethod(std::string className, std::string methodName,
                                      std::string signature, Method method) {
    auto parsed = parseSignature(signature);
    if (!parsed || !method) {
        engine::Log::error("java bridge: %s.%s%s: signature not supported", className.c_str(),
                           methodName.c_str(), signature.c_str());
        return false;
    }
    std::lock_guard lock(registryMutex);
    // The signature text is part of the key, so overloads of one method sit side by side;
    // registering the same three names again replaces the entry.
    registry()[Name{std::move(className), std::move(methodName), std::move(signature)}] =
        Entry{std::move(*parsed), std::move(method)};
    return true;
}

void JavaBridge::unregisterStaticMethod(const std::string& className, const std::string& methodName,
                                        const std::string& signature) {
    std::lock_guard lock(registryMutex);
    registry().erase(Name{className, methodName, signature});
}

void JavaBridge::unregisterClass(const std::string& className) {
    std::lock_guard lock(registryMutex);
    auto& methods = registry();
    for (auto it = methods.begin(); it != methods.end();) {
        it = std::get<0>(it->first) == className ? methods.erase(it) : std::next(it);
    }
}

bool JavaBridge::hasStaticMethod(const std::string& className, const std::string& methodName,
                                 const std::string& signature) {
    std::lock_guard lock(registryMutex);
    return registry().count(Name{className, methodName, signature}) > 0;
}

std::optional<JavaBridge::Result> JavaBridge::callStaticMethod(const std::string& className,
                                                               const std::string& methodName,
                                                               const std::string& signature,
                                                               std::vector<Argument> arguments) {
    Entry entry;
    {
        std::lock_guard lock(registryMutex);
        const auto found = registry().find(Name{className, methodName, signature});
        // As on a phone without that class or method: the call quietly does nothing.
        if (found == registry().end()) return std::nullopt;
        // Copied so that the method runs without the lock: the mutex isn't recursive, and a method
        // calling the bridge again would otherwise lock it twice. The copy also outlives a removal
        // of the entry during the call.
        entry = found->second;
    }
    bool valid = entry.signature.parameters.size() == arguments.size();
    // When the counts differ the loop doesn't run, which keeps the index inside parameters.
    for (std::size_t i = 0; valid && i < arguments.size(); ++i)
        valid = matches(entry.signature.parameters[i], arguments[i]);
    if (!valid) {
        engine::Log::error("java bridge: %s.%s%s: arguments do not match the signature",
                           className.c_str(), methodName.c_str(), signature.c_str());
        return std::nullopt;
    }
    // A method without a result still yields a filled optional, holding monostate;
    // callStaticVoidMethod reads that as delivered.
    return entry.method(arguments);
}
