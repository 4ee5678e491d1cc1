#include "engine/core/Ref.h"

#include <cassert>

#include "engine/core/AutoreleasePool.h"

namespace engine {
namespace {

// Sizes are rounded up to the grain; larger objects (few and long-lived) use the heap directly.
// Under AddressSanitizer every object goes to the heap, so that use after free is still caught.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kKeptPerClass = 4096;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

struct FreeBlock {
    FreeBlock* next;
};

struct FreeLists {
    FreeBlock* heads[kClasses] = {};
    std::size_t counts[kClasses] = {};
    ~FreeLists();
};

// Objects can still be freed after this thread's lists are gone (at exit); they go to the heap.
thread_local bool listsGone = false;
thread_local FreeLists lists;

FreeLists::~FreeLists() {
    listsGone = true;
    for (FreeBlock*& head : heads) {
        while (head) {
            FreeBlock* next = head->next;
            ::operator delete(head);
            head = next;
        }
    }
}

std::size_t classOf(std::size_t size) {
    return (size + kGrain - 1) / kGrain - 1;
}

}  // namespace

void* Ref::operator new(std::size_t size) {
    if (!kPooled || size > kLargest || listsGone) return ::operator new(size);
    const std::size_t slot = classOf(size);
    FreeLists& free = lists;
    if (FreeBlock* block = free.heads[slot]) {
        free.heads[slot] = block->next;
        --free.counts[slot];
        return block;
    }
    return ::operator new((slot + 1) * kGrain);
}

void Ref::operator delete(void* pointer, std::size_t size) noexcept {
    if (!pointer) return;
    if (!kPooled || size > kLargest || listsGone) {
        ::operator delete(pointer);
        return;
    }
    const std::size_t slot = classOf(size);
    FreeLists& free = lists;
    if (free.counts[slot] >= kKeptPerClass) {
        ::operator delete(pointer);
        return;
    }
    auto* block = static_cast<FreeBlock*>(pointer);
    block->next = free.heads[slot];
    free.heads[slot] = block;
    ++free.counts[slot];
}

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
