// Screen checks for the layouts that need a shorter variant.
#pragma once

class UtilScreen {
public:
    // True on screens shorter than the 1136-pixel design height (the old 3.5-inch phones).
    static bool is3_5Display();
};
