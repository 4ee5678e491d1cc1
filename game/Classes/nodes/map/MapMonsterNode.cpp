/*
 * Creates the map's monster nodes and registers their factory with the layout loader under
 * ReaderName.
 */
#include "nodes/map/MapMonsterNode.h"

#include "engine/core/RefPtr.h"

MapMonsterNode* MapMonsterNode::create() {
    return engine::createRef<MapMonsterNode>();
}

void MapMonsterNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return MapMonsterNode::create(); });
}
