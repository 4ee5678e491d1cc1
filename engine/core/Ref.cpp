/*
 * Counts owners in a plain integer; the release that takes it to 0 deletes the object, so the
 * caller must not touch it afterwards.
 */
#include "engine/core/Ref.h"

#include <cassert>

#include "engine/core/AutoreleasePool.h"

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    assert(referenceCount_ > 0 && "retain on an object that was already freed");
    ++referenceCount_;
}

void Ref::release() {
    assert(referenceCount_ > 0 && "release on an object that was already freed");
    if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::shared().add(this);
    return this;
}

}  // namespace engine
