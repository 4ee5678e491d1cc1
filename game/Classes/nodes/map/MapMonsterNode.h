// A monster living on the world map: plays its layout's animation for as long as it is shown.
#pragma once

#include "modals/MonsterNodes.h"

class MapMonsterNode : public LoopingMonsterNode {
public:
    static constexpr const char* LayoutFile = "nodes/monsters/MapMonsterNode";
    static constexpr const char* ReaderName = "MapMonsterNodeReader";
    static MapMonsterNode* create();
    static void registerReader();
    MapMonsterNode() : LoopingMonsterNode(LayoutFile) {}
};
