/*
 * Judges the screen by frame height alone; exactly 1136 gives false.
 */
#include "Utils/UtilScreen.h"

#include "engine/core/Director.h"

bool UtilScreen::is3_5Display() {
    return engine::Director::shared().frameSize().height < 1136;
}
