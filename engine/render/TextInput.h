#pragma once

#include <string>

namespace engine {

// Where typed text goes: the text field that has the keyboard. The window forwards text input,
// backspace and return to the focused target.
class TextInputTarget {
public:
    virtual ~TextInputTarget();
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    // Return was pressed (or focus moved away).
    virtual void finishInput() = 0;

    static TextInputTarget* focused();
    // Gives the keyboard to the target (null: nobody); the previous target is told to finish.
    static void setFocused(TextInputTarget* target);
};

}  // namespace engine
