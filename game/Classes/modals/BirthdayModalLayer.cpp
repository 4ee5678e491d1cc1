/*
 * Turns three typed fields into one birthday text and keeps the OK button in step with them. init
 * loads the box, finds the fields and the button and wires their handlers. After that
 * eventTextField strips what is not a digit and sets the button from isValidBirthday, and a tap on
 * OK joins the three texts for sendBirthday. show and hide move the box between the two positions
 * that loadBox stored, so they need a successful init first.
 */
#include "modals/BirthdayModalLayer.h"

#include <algorithm>
#include <cctype>

#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Label.h"

namespace {

constexpr const char* kLayout = "nodes/modals/BirthdayModalNode";
constexpr std::uint8_t kPlaceholderOpacity = 100;

// The fields hold at most a few digits after filtering; anything longer is no valid entry
// anyway, so the value is capped instead of overflowing.
int valueOf(const std::string& digits) {
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Checked after each digit, so the result never exceeds 1000009, well inside an int;
        // "1234567" stops at 123456. An empty text skips the loop and gives 0.
        if (value > 100000) return value;
    }
    return value;
}

}  // namespace

BirthdayModalLayer* BirthdayModalLayer::create() {
    return engine::createRef<BirthdayModalLayer>();
}

bool BirthdayModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box_)) return false;
    menu_modal::setChildText(box_.contents, "text_title",
                             UtilLocalize::getString("check_birthday"));
    menu_modal::setChildText(box_.contents, "text_description",
                             UtilLocalize::getString("check_birthday_text"));
    textYear_ = menu_modal::require<engine::TextField>(box_.contents, "text_year", kLayout);
    textMonth_ = menu_modal::require<engine::TextField>(box_.contents, "text_month", kLayout);
    textDay_ = menu_modal::require<engine::TextField>(box_.contents, "text_day", kLayout);
    btnOk_ = menu_modal::require<ExtensionButton>(box_.contents, "btn_ok", kLayout);
    // The handlers below use these four pointers without a check, so a layout that lacks one of
    // them fails here.
    if (!textYear_ || !textMonth_ || !textDay_ || !btnOk_) return false;
    for (engine::TextField* field : {textYear_, textMonth_, textDay_}) {
        field->label()->setHorizontalAlignment(engine::TextAlign::Center);
        field->setPlaceHolderColor(engine::Rgba8(255, 255, 255, kPlaceholderOpacity));
        field->addEventListener(
            [this](engine::TextField* sender, engine::TextField::EventType type) {
                eventTextField(sender, type);
            });
    }
    btnOk_->setEnabled(false);
    btnOk_->addClickEvent([this](engine::Widget*) {
        sendBirthday(textYear_->string() + textMonth_->string() + textDay_->string());
    });
    return true;
}

void BirthdayModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void BirthdayModalLayer::hide(std::function<void()> done) {
    // The callback holds a reference, so the dialog survives until its own removal. hideWithMove
    // does not take it off the screen, hence the removeFromParent after `done`.
    engine::RefPtr<BirthdayModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, done = std::move(done)] {
        if (done) done();
        self->removeFromParent();
    });
}

void BirthdayModalLayer::sendBirthday(const std::string& text) {
    modal::runOnce(onSend_, this, text);
}

void BirthdayModalLayer::eventTextField(engine::Ref* sender,
                                        engine::TextField::EventType eventType) {
    auto* field = dynamic_cast<engine::TextField*>(sender);
    if (field && eventType == engine::TextField::EventType::InsertText) {
        std::string text = field->string();
        // The byte is taken as unsigned char because isdigit is undefined for negative values,
        // which the bytes of non-ASCII text can be where char is signed.
        text.erase(std::remove_if(text.begin(), text.end(),
                                  [](unsigned char c) { return !std::isdigit(c); }),
                   text.end());
        if (text != field->string()) field->setString(text);
    }
    // Runs for every event type, not just insertion, because deleting a digit can also make the
    // date invalid.
    btnOk_->setEnabled(
        isValidBirthday(textYear_->string(), textMonth_->string(), textDay_->string()));
}

bool BirthdayModalLayer::isValidBirthday(const std::string& year, const std::string& month,
                                         const std::string& day) {
    // An empty month or day passes this line and the digit test, becomes 0 and is rejected by the
    // range checks below.
    if (year.size() != 4 || month.size() > 2 || day.size() > 2) return false;
    auto digits = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(),
                           [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (!digits(year) || !digits(month) || !digits(day)) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = valueOf(year), m = valueOf(month), d = valueOf(day);
    // Must come before the table lookup: month 0 would read kDays[-1]. For 1992, 2, 29 the length
    // is 29 and the date passes; for 1990 it is 28 and fails.
    if (m < 1 || m > 12) return false;
    const int length = (m == 2 && y % 4 == 0) ? 29 : kDays[m - 1];
    return d >= 1 && d <= length;
}
