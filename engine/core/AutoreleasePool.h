// The pool that holds the creator's reference of `create(...)`d objects until the frame ends.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

// Director::step drains it after each frame. Main thread only.
class AutoreleasePool {
public:
    static AutoreleasePool& shared();

    void add(Ref* object);
    // Releases every object added so far. Objects autoreleased while draining (by destructors)
    // are released in the same drain.
    void drain();
    std::size_t size() const { return objects_.size(); }
    bool contains(const Ref* object) const;

private:
    std::vector<Ref*> objects_;
    std::vector<Ref*> releasing_;
    bool draining_ = false;
};

}  // namespace engine
