// A retaining smart pointer and a retaining vector for reference-counted engine objects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

// Holds one reference for as long as it points at the object.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Adds a reference of its own: wrapping a freshly constructed object makes its count 2, and
    // the creator's reference still has to be released or autoreleased.
    RefPtr(T* object) : object_(object) {
        if (object_) object_->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    // Takes over the other pointer's reference, so the count does not change.
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& other) : RefPtr(other.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other) {
        reset(other.object_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            // Both pointers get their final values before the old object is released, because that
            // release may run a destructor that reads either of them.
            T* previous = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (previous) previous->release();
        }
        return *this;
    }
    RefPtr& operator=(T* object) {
        reset(object);
        return *this;
    }

    // Retains the new object before releasing the old one, so resetting to the same object is safe.
    void reset(T* object = nullptr) {
        if (object) object->retain();
        // object_ is switched before the release for the same reason: code run by the old object's
        // destructor sees the new value.
        T* previous = std::exchange(object_, object);
        if (previous) previous->release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The raw pointer carries no reference and is valid only while some owner keeps the object
    // alive.
    operator T*() const { return object_; }

private:
    T* object_ = nullptr;
};

// A vector that retains its elements (no null elements).
template <class T>
class RefVector {
public:
    using Iterator = typename std::vector<T*>::const_iterator;

    RefVector() = default;
    RefVector(std::initializer_list<T*> objects) {
        for (T* object : objects) add(object);
    }
    RefVector(const RefVector& other) : objects_(other.objects_) { retainAll(); }
    // The references move along with the pointers; emptying the source keeps its destructor from
    // releasing them a second time.
    RefVector(RefVector&& other) noexcept : objects_(std::move(other.objects_)) {
        other.objects_.clear();
    }
    RefVector& operator=(const RefVector& other) {
        if (this != &other) {
            // The copy retains the new elements before the old ones are released by its
            // destructor, so an object in both vectors never drops to 0 in between.
            RefVector copy(other);
            std::swap(objects_, copy.objects_);
        }
        return *this;
    }
    RefVector& operator=(RefVector&& other) noexcept {
        if (this != &other) {
            // The old elements must be released here, since the move assignment below would
            // discard their pointers without touching the counts.
            clear();
            objects_ = std::move(other.objects_);
            other.objects_.clear();
        }
        return *this;
    }
    ~RefVector() { clear(); }

    void add(T* object) {
        // An object added twice is retained twice, and each removal gives back one reference.
        object->retain();
        objects_.push_back(object);
    }
    void reserve(std::size_t count) { objects_.reserve(count); }
    // The index may run from 0 to size(), where size() appends; it is not checked.
    void insert(std::size_t index, T* object) {
        object->retain();
        objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), object);
    }
    // Removes the first occurrence; returns whether it was there.
    bool remove(T* object) {
        auto found = std::find(objects_.begin(), objects_.end(), object);
        if (found == objects_.end()) return false;
        // Erased before the release, so a destructor that looks into this vector no longer finds
        // the dying object.
        objects_.erase(found);
        object->release();
        return true;
    }
    void removeAt(std::size_t index) {
        // The index must be below size(); the pointer is saved first because erasing shifts the
        // later elements down.
        T* object = objects_[index];
        objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
        object->release();
    }
    void clear() {
        // The elements are swapped out first: a destructor that reaches this vector finds it empty
        // and may add to it without disturbing the loop.
        std::vector<T*> old;
        old.swap(objects_);
        for (T* object : old) object->release();
    }

    // Throws std::out_of_range for a bad index, whereas operator[] does no check.
    T* at(std::size_t index) const { return objects_.at(index); }
    T* operator[](std::size_t index) const { return objects_[index]; }
    T* front() const { return objects_.front(); }
    T* back() const { return objects_.back(); }
    std::size_t size() const { return objects_.size(); }
    bool empty() const { return objects_.empty(); }
    bool contains(const T* object) const {
        return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
    }
    // The index of the first occurrence, or -1.
    std::ptrdiff_t indexOf(const T* object) const {
        auto found = std::find(objects_.begin(), objects_.end(), object);
        return found == objects_.end() ? -1 : found - objects_.begin();
    }
    Iterator begin() const { return objects_.begin(); }
    Iterator end() const { return objects_.end(); }
    const std::vector<T*>& raw() const { return objects_; }

private:
    void retainAll() {
        for (T* object : objects_) object->retain();
    }
    std::vector<T*> objects_;
};

}  // namespace engine
