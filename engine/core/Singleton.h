// The process-wide singleton that game managers derive from. Deliberately in the global
// namespace: it is the game's own name.
#pragma once

// `getInstance()` creates the one object with `new` on first use and never deletes it, so a
// manager stays valid for the whole process, even inside other objects' destructors at exit.
// A manager with a private constructor befriends `Singleton<Manager>`.
//     class UserDataManager : public Singleton<UserDataManager> { ... };
template <class T>
class Singleton {
public:
    static T* getInstance() {
        // A function-local static: created once, thread-safely, on the first call.
        static T* instance = new T();
        return instance;
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton() = default;
    ~Singleton() = default;
};
