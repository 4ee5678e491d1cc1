// Every action in one include.
#pragma once

#include "engine/core/Action.h"
#include "engine/core/BasicActions.h"
#include "engine/core/CompositeActions.h"
#include "engine/core/EaseActions.h"
#include "engine/core/FrameAnimation.h"
#include "engine/core/InstantActions.h"
