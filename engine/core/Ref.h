// Reference counting for engine objects (nodes, scenes, actions, listeners).
#pragma once

#include <utility>

namespace engine {

// An object shared through a reference count. It starts with a count of 1 owned by its creator;
// `autorelease()` hands that reference to the frame's autorelease pool, which drops it at the end
// of the frame, so a static `create(...)` can return an object that lives exactly as long as
// somebody (a parent node, the action manager, a RefPtr) retains it.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Deletes the object when the count reaches 0.
    void release();
    // Gives one reference to the autorelease pool; returns this for chaining.
    Ref* autorelease();
    unsigned referenceCount() const { return referenceCount_; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    unsigned referenceCount_ = 1;
};

// Two-phase creation: allocates T, calls `init(args...)` and autoreleases the result. A failed
// init frees the object and gives nullptr. T needs a public default constructor and init (engine
// classes keep their destructors protected, so they can only live on the heap).
//     static Foo* create(int n) { return engine::createRef<Foo>(n); }
template <class T, class... Args>
T* createRef(Args&&... args) {
    T* object = new T();
    if (!object->init(std::forward<Args>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace engine
