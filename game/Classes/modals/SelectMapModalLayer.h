// The map chooser: the map button flies out and spins, and a list of the areas drops in beside
// it; areas beyond the one of the player's next stage are locked.
#pragma once

#include <functional>

#include "engine/core/Geometry.h"
#include "modals/BaseModalLayer.h"

namespace engine {
class ListView;
class Sprite;
}  // namespace engine

class SelectMapModalLayer : public BaseModalLayer {
public:
    using OnSelectMap = std::function<void(SelectMapModalLayer*, int mapNo)>;
    static constexpr const char* LayoutFile = "nodes/modals/SelectMapNode";
    // The chooser builds its rows from these, the files the templates in the layout come from.
    static constexpr const char* ItemLayout = "nodes/modals/SelectMapItemNode";
    static constexpr const char* LockedItemLayout = "nodes/modals/SelectMapItemLockNode";
    static constexpr const char* MapButtonImage = "images/stage_select/btn_map.png";

    static SelectMapModalLayer* create(engine::Vec2 origin);
    bool init(engine::Vec2 origin);

    void show(std::function<void()> callback);
    void hide(std::function<void()> callback);
    void setOnSelectMap(OnSelectMap callback) { onSelectMap_ = std::move(callback); }
    void setDidClose(std::function<void()> callback) { didClose_ = std::move(callback); }

    engine::ListView* listView() const { return listView_; }
    engine::Node* contents() const { return contents_; }
    // The map a row of the list stands for (0 for the list's own first rows and its end).
    int mapNoOfItem(long index) const;
    // What a tap on row `index` does.
    void onSelectItem(long index);

    void addListener() override;

private:
    void buildList();

    engine::Vec2 origin_;
    engine::Sprite* mapButton_ = nullptr;
    engine::Node* contents_ = nullptr;
    engine::ListView* listView_ = nullptr;
    int mapCount_ = 0;
    int openMaps_ = 0;
    OnSelectMap onSelectMap_;
    std::function<void()> didClose_;
};
