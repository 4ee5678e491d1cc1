// What the world map tells the scene that shows it.
#pragma once

class MapNodeDelegate {
public:
    virtual ~MapNodeDelegate() = default;
    virtual void onClickStage_MapNodeDelegate(int stageNo) = 0;
    virtual void onClickWarpPrev_MapNodeDelegate() = 0;
    virtual void onClickWarpNext_MapNodeDelegate() = 0;
};
