// The menu dialogs: what their buttons do, and that their callbacks run at most once.
#include <gtest/gtest.h>

#include "Libs/Const.h"
#include "Libs/ExtensionButton.h"
#include "MenuTestSupport.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextField.h"
#include "modals/BirthdayModalLayer.h"
#include "modals/HelpModalLayer.h"
#include "modals/InviteFacebookModalLayer.h"
#include "modals/MenuListModalLayer.h"
#include "modals/MenuModalLayer.h"
#include "modals/PresentListModalLayer.h"
#include "modals/PromotePushModalLayer.h"
#include "modals/PushModalLayer.h"
#include "modals/ReviewModalLayer.h"
#include "modals/RuleModalLayer.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/PushManager.h"
#include "platform/JavaBridge.h"

namespace {

using menutest::MenuTest;

// Puts a dialog into the fixture's running scene and finds its parts by node name, so the tests
// depend on the names in the layouts rather than on the order of the children.
class MenuDialogTest : public MenuTest {
protected:
    template <class T>
    T* open(T* dialog) {
        // The ASSERT_ macros return without a value, so a function that returns a pointer has to
        // use EXPECT_; a null dialog is recorded here but does not stop the function. The same
        // holds for child().
        EXPECT_NE(dialog, nullptr);
        scene_->addChild(dialog, BaseModalLayer::kZOrder);
        return dialog;
    }
    static engine::Node* child(engine::Node* root, const char* name) {
        engine::Node* node = root->findDescendant(name);
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    static std::string textOf(engine::Node* root, const char* name) {
        auto* text = root->findDescendant<engine::Text>(name);
        return text ? text->string() : "<none>";
    }
};

TEST_F(MenuDialogTest, SettingsMenuFansOutIgnoresEarlyClicksAndClosesOnce) {
    const engine::Vec2 anchor(60, 1000);
    // The RefPtr keeps the menu alive after it has left the scene; the parent and position checks
    // at the end still read from it.
    engine::RefPtr<MenuModalLayer> menu(open(
        MenuModalLayer::create(anchor, "images/menu/btn_close.png", {"images/menu/btn_help.png"})));
    int closes = 0, extras = 0, lastExtra = -1;
    // The callback does the hiding itself, as an owner would, so closes counts the calls while
    // hide() folds the buttons back and takes the menu out of the scene.
    menu->setOnSelectClose([&](MenuModalLayer* m) {
        ++closes;
        m->hide(nullptr);
    });
    menu->setOnSelectExtra([&](MenuModalLayer*, int index) { ++extras, lastExtra = index; });
    // One extra picture was passed in, so four of the five buttons are the menu's own. The extra
    // one comes last: button 4 reports extra index 0.
    ASSERT_EQ(menu->buttons().size(), 5u);
    menu->show(nullptr);
    frames(6);  // 0.1 s: still fanning out
    // The tap aims at where the button is at this moment of the animation, so extras staying 0
    // means the click was ignored, not that it missed.
    tap(menu->buttons()[4]->worldPosition());
    EXPECT_EQ(extras, 0);
    frames(20);
    EXPECT_FALSE(menu->isBusy());
    // Once open, the buttons stand 100 apart to the right of the anchor: button 4 at 60 + 400 =
    // 460, button 1 at 60 + 100 = 160, both at y 1000.
    EXPECT_EQ(menu->buttons()[4]->position(), engine::Vec2(anchor.x + 400, anchor.y));
    EXPECT_EQ(menu->buttons()[1]->position(), engine::Vec2(anchor.x + 100, anchor.y));
    tap(menu->buttons()[4]->worldPosition());
    EXPECT_EQ(extras, 1);
    EXPECT_EQ(lastExtra, 0);

    // The music switch flips and swaps its picture; a touch anywhere else closes, once.
    const bool music = SoundManager::getInstance()->bgmEnable();
    tap(menu->buttons()[1]->worldPosition());
    EXPECT_EQ(SoundManager::getInstance()->bgmEnable(), !music);
    // The sound manager is a shared instance, so the switch is put back for whatever runs next.
    SoundManager::getInstance()->setBgmEnable(music);
    // This point is far below the row of buttons at y 1000. The second tap lands while the menu is
    // already closing and must not call back again.
    tap({600, 100});
    tap({600, 100});
    EXPECT_EQ(closes, 1);
    frames(20);
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_EQ(menu->buttons()[4]->position(), anchor);
}

TEST_F(MenuDialogTest, PushSettingsFlipTheStoredSwitch) {
    engine::RefPtr<PushModalLayer> dialog(open(PushModalLayer::create()));
    dialog->show(nullptr);
    frames(30);
    // The number in the cell name is the push kind: label, stored switch and picture must all be
    // those of kind 2, while kind 1 keeps its default of on.
    engine::Node* cell = child(dialog->contents(), "cell_2");
    EXPECT_EQ(textOf(cell, "label"), PushManager::getTitle(2));
    auto* button = cell->findDescendant<engine::Button>("btn");
    tap(button->worldPosition());
    EXPECT_FALSE(PushManager::getEnable(2));
    EXPECT_TRUE(PushManager::getEnable(1));
    EXPECT_EQ(button->normalFile(), PushModalLayer::ImageOff);
    frames(20);
    tap(button->worldPosition());
    EXPECT_TRUE(PushManager::getEnable(2));
    EXPECT_EQ(button->normalFile(), PushModalLayer::ImageOn);
}

TEST_F(MenuDialogTest, BirthdayIsSentOnlyWhenItIsARealDate) {
    // February 29 passes in 2016, a leap year, and fails in 2015; April 31, month 13 and zeros
    // fail too. Lengths count as well: the year needs four digits, and "01" is a month but "001"
    // is not.
    const struct {
        const char *year, *month, *day;
        bool valid;
    } cases[] = {
        {"2016", "2", "29", true},  {"2015", "2", "29", false}, {"2015", "2", "28", true},
        {"1999", "12", "31", true}, {"1999", "13", "1", false}, {"1999", "4", "31", false},
        {"1999", "0", "1", false},  {"1999", "1", "0", false},  {"199", "1", "1", false},
        {"1999", "", "1", false},   {"1999", "01", "09", true}, {"1999", "001", "1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(BirthdayModalLayer::isValidBirthday(c.year, c.month, c.day), c.valid)
            << c.year << "/" << c.month << "/" << c.day;

    engine::RefPtr<BirthdayModalLayer> dialog(open(BirthdayModalLayer::create()));
    std::vector<std::string> sent;
    // Every send is collected rather than just counted, so one comparison at the end covers both
    // the text and the number of sends.
    dialog->setOnSend([&](BirthdayModalLayer*, const std::string& text) { sent.push_back(text); });
    dialog->show(nullptr);
    frames(30);
    auto* year = dialog->contents()->findDescendant<engine::TextField>("text_year");
    auto* month = dialog->contents()->findDescendant<engine::TextField>("text_month");
    auto* day = dialog->contents()->findDescendant<engine::TextField>("text_day");
    auto* ok = dialog->contents()->findDescendant<engine::Button>("btn_ok");
    // The hints in the empty fields are the language's, not their keys.
    EXPECT_NE(year->placeHolder(), "check_birthday_year");
    EXPECT_FALSE(year->placeHolder().empty());
    EXPECT_FALSE(ok->isEnabled());
    // Inserted text is filtered: the letter is dropped and the digits on either side are kept,
    // giving 12.
    month->insertText("1a2");
    EXPECT_EQ(month->string(), "12");
    // The field is emptied first so that the 2 does not end up behind the 12 already there.
    month->setString("");
    month->insertText("2");
    year->insertText("2015");
    day->insertText("29");
    // Three filled fields are not enough: 2015/2/29 is no date, so the button stays off. Changing
    // just the year to 2016 turns it on, which shows that the check runs again on each edit.
    EXPECT_FALSE(ok->isEnabled());
    year->setString("");
    year->insertText("2016");
    EXPECT_TRUE(ok->isEnabled());
    tap(ok->worldPosition());
    frames(20);
    tap(ok->worldPosition());
    // The parts are joined as typed, without padding: 2016, 2 and 29 give 2016229. The second tap,
    // 20 frames after the first, adds no second entry.
    EXPECT_EQ(sent, std::vector<std::string>{"2016229"});
}

TEST_F(MenuDialogTest, PresentRowsPickTheirPresentAndTheSpacerNothing) {
    engine::RefPtr<PresentListModalLayer> dialog(open(PresentListModalLayer::create()));
    std::vector<std::string> picked;
    int hidden = 0;
    dialog->setOnSelect(
        [&](PresentListModalLayer*, const std::string& id) { picked.push_back(id); });
    dialog->setDidHide([&] { ++hidden; });
    Zeno::ZenoPresent a, b;
    a.presentId = "11", a.message = "From Ann";
    b.presentId = "12", b.message = "From Bob";
    dialog->reload({a, b});
    dialog->reload({a, b});  // reloading replaces the rows
    dialog->show(nullptr);
    frames(30);
    auto* list = dialog->listView();
    // Two presents give three items because item 0 is a spacer; present n sits at item n + 1. A
    // reload that appended instead of replacing would show more than three.
    ASSERT_EQ(list->items().size(), 3u);
    EXPECT_EQ(textOf(list->item(2), "label"), "From Bob");
    // Picking the spacer must neither call back nor use up the one pick allowed before the next
    // reload, since the tap on item 2 below still has to count.
    dialog->selectedItem(0);
    EXPECT_TRUE(picked.empty());
    const int clicksBefore = clickSounds();
    // A row's position is its corner, not its middle as with the buttons, so half its size is
    // added to hit the centre.
    tap(list->item(2)->worldPosition() + engine::Vec2(list->item(2)->contentSize().width / 2,
                                                      list->item(2)->contentSize().height / 2));
    EXPECT_EQ(picked, std::vector<std::string>{"12"});
    EXPECT_EQ(clickSounds(), clicksBefore + 1);
    // While the receive is under way the rows may be out of date: a second pick waits ...
    dialog->selectedItem(1);
    EXPECT_EQ(picked, std::vector<std::string>{"12"});
    // ... for the refilled list, whose rows can all be picked again, one after the other.
    Zeno::ZenoPresent silent;
    // This present has points but no message; its label has to be made from the points and
    // therefore contain 50.
    silent.presentId = "13", silent.totalPoint = 50;
    dialog->reload({a, silent});
    ASSERT_EQ(list->items().size(), 3u);
    EXPECT_NE(textOf(list->item(2), "label"), "") << "a present without a message is no blank row";
    EXPECT_NE(textOf(list->item(2), "label").find("50"), std::string::npos);
    EXPECT_EQ(textOf(list->item(1), "label"), "From Ann");
    dialog->selectedItem(1);
    // Each reload allows one more pick. Item 1 is first present 11 and, after this reload, present
    // 13, so the same index adds two different ids.
    dialog->reload({silent});
    dialog->selectedItem(1);
    EXPECT_EQ(picked, (std::vector<std::string>{"12", "11", "13"}));
    tapOn(child(dialog->contents(), "btn_close"));
    frames(30);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(dialog->parent(), nullptr);
}

TEST_F(MenuDialogTest, HelpPagesShowTheirTextsAndTheLastButtonCloses) {
    engine::RefPtr<HelpModalLayer> dialog(open(HelpModalLayer::create()));
    dialog->show();
    frames(30);
    auto* pages = dialog->pageView();
    ASSERT_EQ(pages->pages().size(), 5u);
    EXPECT_EQ(textOf(pages->pages()[0], "text"), UtilLocalize::getString("help_1"));
    EXPECT_NE(textOf(pages->pages()[4], "text"), "help_5");
    // On a page before the last the button turns to the next page, here from index 0 to 1.
    tapOn(pages->pages()[0]->findDescendant("btn"));
    frames(30);
    EXPECT_EQ(pages->currentPageIndex(), 1u);
    // A scroll time of 0 jumps straight to the last page, whose button must be on screen before it
    // can be tapped. There it closes the dialog instead of turning a page.
    pages->scrollToPage(4, 0);
    frames(30);
    tapOn(pages->pages()[4]->findDescendant("btn"));
    frames(30);
    EXPECT_EQ(dialog->parent(), nullptr);
}

TEST_F(MenuDialogTest, QuestionDialogsCallBackOnceAndCloseWithTheirDidHide) {
    // Both counters run on through the first two blocks, so the second block expects 2 where the
    // first expected 1. The invitation has its own pair.
    int yes = 0, hidden = 0;
    {
        engine::RefPtr<ReviewModalLayer> review(open(ReviewModalLayer::create()));
        review->setClickYes([&] { ++yes; });
        review->setDidHide([&] { ++hidden; });
        review->show(nullptr);
        frames(30);
        EXPECT_EQ(textOf(review->contents(), "text"), UtilLocalize::getString("review_text"));
        tapOn(child(review->contents(), "btn_yes"));
        // The frames make the second tap a separate, later click, so the count of one does not
        // rest on two taps falling together.
        frames(20);
        tapOn(child(review->contents(), "btn_yes"));
        EXPECT_EQ(yes, 1);
        // Yes leaves the dialog open; cancel is what closes it, and the didHide callback runs when
        // the hiding has finished.
        tapOn(child(review->contents(), "btn_cancel"));
        frames(30);
        EXPECT_EQ(hidden, 1);
        EXPECT_EQ(review->parent(), nullptr);
    }
    {
        engine::RefPtr<PromotePushModalLayer> promote(open(PromotePushModalLayer::create()));
        promote->setClickYes([&] { ++yes; });
        promote->setDidHide([&] { ++hidden; });
        promote->show(nullptr);
        frames(30);
        tapOn(child(promote->contents(), "btn_yes"));
        frames(20);
        tapOn(child(promote->contents(), "btn_yes"));
        EXPECT_EQ(yes, 2);
        // Two hide() calls in a row must end in a single didHide, taking the shared counter from 1
        // to 2.
        promote->hide();
        promote->hide();
        frames(30);
        EXPECT_EQ(hidden, 2);
    }
    {
        int login = 0, closed = 0;
        engine::RefPtr<InviteFacebookModalLayer> invite(open(InviteFacebookModalLayer::create()));
        invite->setClickLogin([&] { ++login; });
        invite->setDidClose([&] { ++closed; });
        invite->show(nullptr);
        frames(30);
        // The text comes from a format with a number in it; a leftover %d would mean that the
        // number was never filled in.
        EXPECT_EQ(textOf(invite->contents(), "text").find("%d"), std::string::npos);
        tapOn(child(invite->contents(), "btn_fb"));
        frames(20);
        tapOn(child(invite->contents(), "btn_fb"));
        tapOn(child(invite->contents(), "btn_close"));
        frames(30);
        EXPECT_EQ(login, 1);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(invite->parent(), nullptr);
    }
}

// The answers are reported to analytics even when the owner left the callback unset, and only
// once; the invitation reports its own screen and the one underneath again when it closes.
TEST_F(MenuDialogTest, AnswersAreReportedOnceEvenWithoutACallback) {
    const std::string ga = JavaBridge::appClass(GoogleAnalytics::JavaClassName);
    std::vector<std::string> events, views;
    // Takes the place of the Java tracker. Class, method name and signature must match what
    // GoogleAnalytics calls, or the events never arrive in these vectors.
    JavaBridge::registerStaticMethod(
        ga, "trackEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V",
        [&](const std::vector<JavaBridge::Argument>& a) {
            // Category and action are kept; the label and the number that follow are not compared.
            events.push_back(std::get<std::string>(a[0]) + "/" + std::get<std::string>(a[1]));
            return JavaBridge::Result{};
        });
    JavaBridge::registerStaticMethod(ga, "trackView", "(Ljava/lang/String;)V",
                                     [&](const std::vector<JavaBridge::Argument>& a) {
                                         views.push_back(std::get<std::string>(a[0]));
                                         return JavaBridge::Result{};
                                     });
    // Makes "map" the screen underneath, which the invitation must report again on closing. Its
    // own report is cleared so that the list holds just what the dialogs add.
    GoogleAnalytics::trackView("map");
    views.clear();
    {
        engine::RefPtr<ReviewModalLayer> review(open(ReviewModalLayer::create()));
        // No callback is set on either dialog, so the reports must come from the dialogs
        // themselves.
        review->show(nullptr);
        frames(30);
        tapOn(child(review->contents(), "btn_yes"));
        tapOn(child(review->contents(), "btn_yes"));
        review->hide();
        frames(30);
    }
    {
        engine::RefPtr<InviteFacebookModalLayer> invite(open(InviteFacebookModalLayer::create()));
        invite->show(nullptr);
        frames(30);
        tapOn(child(invite->contents(), "btn_fb"));
        tapOn(child(invite->contents(), "btn_fb"));
        tapOn(child(invite->contents(), "btn_close"));
        frames(30);
        EXPECT_EQ(invite->parent(), nullptr);
    }
    // The registered lambdas hold references to events and views, so they are removed before those
    // vectors go out of scope.
    JavaBridge::unregisterClass(ga);
    // Five button taps leave three events, because the repeated taps on yes and on the login
    // button add nothing.
    const std::vector<std::string> expected = {
        GAEventCategory::Review + "/" + GAEventAction::Yes,
        GAEventCategory::Facebook + "/" + GAEventAction::On,
        GAEventCategory::Facebook + "/" + GAEventAction::Off};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(views, (std::vector<std::string>{GAScreen::InviteFacebook, "map"}));
}

TEST_F(MenuDialogTest, TermsOpenTheRulePageAndAgreeOnce) {
    engine::RefPtr<RuleModalLayer> rule(open(RuleModalLayer::create()));
    std::vector<std::string> opened;
    int agreed = 0;
    // The opener stands in for the browser and records the address, so the test opens no page.
    rule->setBrowserOpener([&](const std::string& url) { opened.push_back(url); });
    rule->setOnClickAgree([&](RuleModalLayer*) { ++agreed; });
    rule->show(nullptr);
    frames(30);
    EXPECT_EQ(textOf(child(rule->contents(), "btn_agree"), "text_title"),
              UtilLocalize::getString("rule_agree"));
    tapOn(child(rule->contents(), "btn_rule"));
    // One tap, one address: the rule link for false, the same one ConstTest checks.
    EXPECT_EQ(opened, std::vector<std::string>{Const::getRuleUrl(false)});
    tapOn(child(rule->contents(), "btn_agree"));
    frames(20);
    tapOn(child(rule->contents(), "btn_agree"));
    EXPECT_EQ(agreed, 1);
}

TEST_F(MenuDialogTest, MenuListEntriesReachTheSceneAndFollowTheLoginState) {
    engine::RefPtr<MenuListModalLayer> menu(open(MenuListModalLayer::create(false)));
    int push = 0;
    std::vector<bool> facebook;
    menu->setOnSelectPush([&](MenuListModalLayer*) { ++push; });
    menu->setOnSelectFacebook(
        [&](MenuListModalLayer*, bool loggedIn) { facebook.push_back(loggedIn); });
    menu->show(nullptr);
    frames(30);
    // The pointer is kept across reloadBtns(), which relabels the existing button instead of
    // building a new one.
    engine::Node* fb = child(menu->contents(), "btn_facebook");
    EXPECT_EQ(textOf(fb, "label"), UtilLocalize::getString("login"));
    tapOn(fb);
    menu->reloadBtns(true);
    EXPECT_EQ(textOf(fb, "label"), UtilLocalize::getString("logout"));
    frames(20);
    tapOn(fb);
    // The callback receives the login state at the time of the tap: false as created, then true
    // after reloadBtns(true).
    EXPECT_EQ(facebook, (std::vector<bool>{false, true}));
    tapOn(child(menu->contents(), "btn_push"));
    EXPECT_EQ(push, 1);
    EXPECT_EQ(menu->parent(), scene_);  // it does not close by itself
    tapOn(child(menu->contents(), "btn_close"));
    frames(30);
    EXPECT_EQ(menu->parent(), nullptr);
}

}  // namespace
