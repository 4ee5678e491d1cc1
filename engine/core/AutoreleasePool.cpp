#include "engine/core/AutoreleasePool.h"

#include <algorithm>

#include "engine/core/Ref.h"

namespace engine {

AutoreleasePool& AutoreleasePool::shared() {
    // Never destroyed: objects may still be autoreleased by destructors at process exit.
    static AutoreleasePool* pool = new AutoreleasePool();
    return *pool;
}

void AutoreleasePool::add(Ref* object) {
    objects_.push_back(object);
}

void AutoreleasePool::drain() {
    // A destructor run by a release may autorelease more objects; take them in the same drain.
    // The two lists trade places and keep their room, so a frame's pool allocates nothing; a
    // drain called from within a drain takes a list of its own.
    if (draining_) {
        while (!objects_.empty()) {
            std::vector<Ref*> batch;
            batch.swap(objects_);
            for (Ref* object : batch) object->release();
        }
        return;
    }
    draining_ = true;
    while (!objects_.empty()) {
        releasing_.swap(objects_);
        for (Ref* object : releasing_) object->release();
        releasing_.clear();
    }
    draining_ = false;
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
