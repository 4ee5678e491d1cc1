#include "board/BoardPicture.h"

#include "engine/core/Ref.h"

BoardPicture* BoardPicture::create(const std::string& picture) {
    return engine::createRef<BoardPicture>(picture);
}

bool BoardPicture::init(const std::string& picture) {
    if (!Node::init()) return false;
    picture_ = picture;
    setAnchor({0.5f, 0.5f});
    return true;
}
