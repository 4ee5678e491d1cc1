// A warp gate of the world map, leading to the previous or the next map.
#pragma once

#include <functional>

#include "engine/core/Node.h"
#include "engine/ui/LayoutLoader.h"

class MapWarpNode : public engine::Node, public engine::LayoutOwner {
public:
    static constexpr const char* ReaderName = "MapWarpNodeReader";
    static constexpr const char* GateFrame = "images/stage_select/warp_%d.png";

    static MapWarpNode* create();
    static void registerReader();

    void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
    // The gate swirls and takes taps.
    void enable();
    // The gate is shut: no taps, no sparkle.
    void disable();
    bool isEnabled() const { return enabled_; }

private:
    std::function<void()> onClick_;
    bool enabled_ = false;
};
