#pragma once
// Buttons and the other layout widgets live together in Widget.h.
#include "engine/ui/Widget.h"
