// The birthday entry after a first store purchase: year, month and day, sent once the date is a
// real one.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/TextField.h"
#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class BirthdayModalLayer : public BaseModalLayer {
public:
    using SendCallback = std::function<void(BirthdayModalLayer*, const std::string& birthday)>;

    static BirthdayModalLayer* create();
    bool init() override;
    void show(std::function<void()> done);
    void hide(std::function<void()> done);
    void setOnSend(SendCallback callback) { onSend_ = std::move(callback); }
    // Hands the text (year, month and day as typed, joined) to the send callback, once.
    void sendBirthday(const std::string& text);
    // Keeps the fields to digits and enables the OK button exactly when the date is valid.
    void eventTextField(engine::Ref* sender, engine::TextField::EventType eventType);

    // Year of exactly four digits, month 1 to 12, day within the month (February has 29 days in
    // years divisible by 4); an empty field counts as 0.
    static bool isValidBirthday(const std::string& year, const std::string& month,
                                const std::string& day);

    engine::Node* contents() const { return box_.contents; }

private:
    modal::Box box_;
    engine::TextField* textYear_ = nullptr;
    engine::TextField* textMonth_ = nullptr;
    engine::TextField* textDay_ = nullptr;
    ExtensionButton* btnOk_ = nullptr;
    SendCallback onSend_;
};
