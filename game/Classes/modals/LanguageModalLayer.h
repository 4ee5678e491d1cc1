// The choice of the game's language: five buttons, the current language's one disabled, and a
// close button unless a language must be chosen (the first run).
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "modals/ModalSupport.h"

class LanguageModalLayer : public BaseModalLayer {
public:
    using OnSelect = std::function<void(LanguageModalLayer*, int language)>;
    static constexpr const char* LayoutFile = "nodes/modals/LanguageModalNode";

    static LanguageModalLayer* create();
    bool init() override;

    void setOnSelect(OnSelect callback) { onSelect_ = std::move(callback); }
    const OnSelect& getOnSelect() const { return onSelect_; }
    // Every language button is enabled except the one of the current language.
    void reloadBtns();
    void hideBtnClose();
    void show(std::function<void()> done);
    // Takes the box out, then `done`, then the dialog leaves the screen.
    void hide(std::function<void()> done);

    engine::Node* contents() const { return box_.contents; }

    // The buttons' names, in the order of the language values 0 to 4.
    static const char* buttonName(int language);

private:
    void onClickLanguage(int language);

    modal::Box box_;
    OnSelect onSelect_;
};
