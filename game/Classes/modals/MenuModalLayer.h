// The fan-out settings menu of the title, the map and the pause button: the close entry lies on
// the scene's button that opened it, and the music, sound, help and extra entries fan out to its
// right.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "modals/BaseModalLayer.h"

class ExtensionButton;

class MenuModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void(MenuModalLayer*)>;
    using ExtraCallback = std::function<void(MenuModalLayer*, int index)>;

    static inline const std::string ImageBgmOn = "images/menu/btn_bgm_on.png";
    static inline const std::string ImageBgmOff = "images/menu/btn_bgm_off.png";
    static inline const std::string ImageSeOn = "images/menu/btn_se_on.png";
    static inline const std::string ImageSeOff = "images/menu/btn_se_off.png";
    static inline const std::string ImageHelp = "images/menu/btn_help.png";
    // The entries before the extras, in button order.
    enum Entry { Close = 0, Bgm = 1, Se = 2, Help = 3, FirstExtra = 4 };
    // How far apart the entries fan out, and how long moving and settling take.
    static constexpr float kSpacing = 100.0f;
    static constexpr float kMoveSeconds = 0.2f;
    static constexpr float kBusySeconds = 0.3f;

    static MenuModalLayer* create(engine::Vec2 anchorPosition, const std::string& closeImage,
                                  const std::vector<std::string>& extraImages);
    bool init(engine::Vec2 anchorPosition, const std::string& closeImage,
              const std::vector<std::string>& extraImages);

    // Fans the entries out; `done` runs once they have settled.
    void show(std::function<void()> done);
    // Folds the entries back onto the close entry, then `done` and removal.
    void hide(std::function<void()> done);

    void onClickHelp(int);
    void onClickExtra(int index);
    void onClickClose(int);
    void onClickBgm(int);
    void onClickSe(int);

    // Touches anywhere but on an entry count as the close entry.
    void addListener() override;
    virtual const Callback& getOnSelectHelp() const { return onSelectHelp_; }
    virtual void setOnSelectHelp(Callback callback) { onSelectHelp_ = std::move(callback); }
    virtual const Callback& getOnSelectClose() const { return onSelectClose_; }
    virtual void setOnSelectClose(Callback callback) { onSelectClose_ = std::move(callback); }
    virtual const ExtraCallback& getOnSelectExtra() const { return onSelectExtra_; }
    virtual void setOnSelectExtra(ExtraCallback callback) { onSelectExtra_ = std::move(callback); }

    const std::vector<ExtensionButton*>& buttons() const { return buttons_; }
    engine::Vec2 anchorPosition() const { return anchorPosition_; }

protected:
    using BaseModalLayer::init;

private:
    ExtensionButton* addEntry(const std::string& image, std::function<void()> onClick);

    engine::Vec2 anchorPosition_;
    std::vector<ExtensionButton*> buttons_;
    Callback onSelectHelp_;
    Callback onSelectClose_;
    ExtraCallback onSelectExtra_;
};
