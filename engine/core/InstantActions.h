// Zero-duration actions: call a function, place, show, hide, remove the node.
#pragma once

#include <functional>

#include "engine/core/Action.h"
#include "engine/core/Geometry.h"

namespace engine {

class Call : public InstantAction {
public:
    static Call* create(std::function<void()> function);
    bool init(std::function<void()> function);
    Call* clone() const override;

protected:
    void perform() override;

private:
    std::function<void()> function_;
};

class Place : public InstantAction {
public:
    static Place* create(Vec2 position);
    bool init(Vec2 position);
    Place* clone() const override;

protected:
    void perform() override;

private:
    Vec2 position_;
};

class Show : public InstantAction {
public:
    static Show* create();
    bool init() { return true; }
    Show* clone() const override;

protected:
    void perform() override;
};

class Hide : public InstantAction {
public:
    static Hide* create();
    bool init() { return true; }
    Hide* clone() const override;

protected:
    void perform() override;
};

// Removes the node from its parent (with cleanup, so its other actions stop too).
class RemoveSelf : public InstantAction {
public:
    static RemoveSelf* create();
    bool init() { return true; }
    RemoveSelf* clone() const override;

protected:
    void perform() override;
};

}  // namespace engine
