// The dialogs around a stage: what each shows, how it comes in and goes, and how often each of
// its buttons reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "../modals/ModalTestSupport.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Widget.h"
#include "modals/ClearModalLayer.h"
#include "modals/ConditionModalLayer.h"
#include "modals/CongratsModalLayer.h"
#include "modals/ContinueModalLayer.h"
#include "modals/GameOverModalLayer.h"
#include "modals/MonsterNodes.h"
#include "stage/ConditionsContainerNode.h"

namespace {

using modaltest::ModalTest;

// Counts the effects whose path ends in `file` since the audio log was last cleared. The log is
// shared, so a test that counts for several dialogs must clear it in between.
int effectsPlayed(const std::string& file) {
    int count = 0;
    for (const auto& event : modaltest::silentAudio()->events())
        if (event.action == "playEffect" && event.path.ends_with(file)) ++count;
    return count;
}

// A missing node is a failure of its own and also reads as hidden, so a check that something is
// not visible cannot pass because of a misspelt name.
bool visible(engine::Node* root, const std::string& name) {
    engine::Node* node = root->findDescendant(name);
    EXPECT_NE(node, nullptr) << name;
    return node && node->isVisible();
}

// Finds a text by name below `root`. Names such as "text" and "text_price" occur more than once in
// a dialog, so callers pass the nearest container as the root to get the right one.
std::string textOf(engine::Node* root, const std::string& name) {
    auto* text = root->findDescendant<engine::Text>(name);
    EXPECT_NE(text, nullptr) << name;
    return text ? text->string() : "";
}

// Adds the game's strings and a fixed language to the common modal fixture, since the tests
// compare English words.
class StageModalsTest : public ModalTest {
protected:
    void SetUp() override {
        ModalTest::SetUp();
        // The texts of the dialogs come from the game's own string tables.
        engine::FileUtils::shared().addSearchPath(BONBON_SOURCE_DIR "/content/strings/");
        UtilLocalize::setLangage(UtilLocalize::English);
    }
    // Puts the dialog into the scene and returns it with its own type. The tests keep the result
    // in a RefPtr because a dialog that closes leaves the scene, and they still ask for its parent
    // afterwards.
    template <typename Dialog>
    Dialog* add(Dialog* dialog) {
        EXPECT_NE(dialog, nullptr);
        scene_->addChild(dialog, BaseModalLayer::kZOrder);
        return dialog;
    }
    // Taps where the node really is on the screen, so the press goes through the normal touch
    // handling, and then runs one frame. A missing node ends only this helper and not the test
    // that called it.
    void press(engine::Node* root, const std::string& name) {
        engine::Node* node = root->findDescendant(name);
        ASSERT_NE(node, nullptr) << name;
        tap(node->worldPosition());
        frames(1);
    }
};

// A goal of score alone is shown as a sentence. As soon as there is another goal, each goal that
// is not a score gets a widget and the score is left out, so Ball1 with Score gives one widget.
TEST_F(StageModalsTest, MissionShowsWidgetsOrTheScoreTextAndOneTapAfterTheMoveInClosesIt) {
    struct Case {
        std::vector<ClearCondition> conditions;
        std::size_t widgets;
        const char* label;  // the score text, "" when widgets are shown
    } cases[] = {
        {{{kClear::Score, 5000}}, 0, "Score 5000 points!"},
        {{{kClear::Jelly, 12}, {kClear::Ball3, 30}}, 2, ""},
        {{{kClear::Ball1, 10}, {kClear::Score, 2000}}, 1, ""},
    };
    for (const Case& c : cases) {
        engine::RefPtr<ConditionModalLayer> dialog(add(ConditionModalLayer::create(c.conditions)));
        int hidden = 0;
        // Set before the dialog is shown. The counter must still be 1 after two closing taps.
        dialog->setDidHide([&] { ++hidden; });
        EXPECT_EQ(textOf(dialog->contents(), "text"), "MISSION");
        engine::Node* container = dialog->contents()->findDescendant("container_condition");
        ConditionsContainerNode* widgets = nullptr;
        // Looks only at the direct children and by type, so the container's other children do not
        // matter. The pointer stays null when the score text is used.
        for (engine::Node* child : container->children())
            if (auto* found = dynamic_cast<ConditionsContainerNode*>(child)) widgets = found;
        auto* label = container->findDescendant<engine::Label>("label_score");
        if (c.widgets == 0) {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->string(), c.label);
            EXPECT_EQ(label->textColor(), engine::Rgba8(0x00, 0x4C, 0x00, 255));
            EXPECT_EQ(label->position(), engine::Vec2(0, -2));
            EXPECT_EQ(widgets, nullptr);
        } else {
            ASSERT_NE(widgets, nullptr);
            EXPECT_EQ(widgets->getConditionNodes().size(), c.widgets);
            // The widgets must sit on the container's own point, however many there are.
            EXPECT_EQ(widgets->worldPosition(), container->worldPosition()) << "centred";
            EXPECT_EQ(label, nullptr);
            // Each goal is also said in words, with its target.
            auto* goals = container->findDescendant<engine::Label>("label_goals");
            ASSERT_NE(goals, nullptr);
            // The score is skipped because it has neither a widget nor words here. For Jelly 12
            // and Ball3 30 the text must contain both "12" and "30".
            for (const ClearCondition& condition : c.conditions)
                if (condition.type != kClear::Score)
                    EXPECT_NE(goals->string().find(std::to_string(condition.value)),
                              std::string::npos)
                        << goals->string();
        }
        // Before show() the dialog waits at its hidden position, so it cannot be seen in its final
        // place for a moment.
        EXPECT_FLOAT_EQ(dialog->contents()->position().y, dialog->hiddenPosition().y);

        // A tap while it moves in is swallowed and does not close it.
        dialog->show();
        // Five frames are too few for the move to end, so this tap falls into it. After 30 more
        // the dialog must be ready and still in the scene.
        frames(5);
        tap({320, 100});
        frames(30);
        EXPECT_TRUE(dialog->isReady());
        EXPECT_NE(dialog->parent(), nullptr);
        EXPECT_EQ(dialog->contents()->position(), dialog->shownPosition());
        // The arm starts to wiggle only with the dialog in place, and a few frames are needed
        // before its angle differs from 0.
        frames(3);
        EXPECT_NE(dialog->contents()->findDescendant("arm")->rotation(), 0);  // wiggling

        // The second tap lands while the dialog is already leaving. It must not start another hide
        // or report a second time.
        tap({320, 100});
        tap({320, 100});
        frames(30);
        EXPECT_EQ(dialog->parent(), nullptr);
        EXPECT_EQ(hidden, 1);
    }
}

// The dialog closes on a tap anywhere, but only after show() has finished and called its callback.
TEST_F(StageModalsTest, CongratulationRainsConfettiCheersAndClosesOnOneTapOnceIn) {
    engine::RefPtr<CongratsModalLayer> dialog(add(CongratsModalLayer::create()));
    int hidden = 0, then = 0;
    dialog->setDidHide([&] { ++hidden; });
    auto* confetti = dialog->findDescendant<engine::ParticleSystem>("kamifubuki");
    ASSERT_NE(confetti, nullptr);
    EXPECT_EQ(confetti->parent()->name(), "contents_particle");
    dialog->show([&] { ++then; });
    // No frame has run since show(), so the cheer must start with the call itself and not after
    // the move.
    EXPECT_EQ(effectsPlayed(SoundPath::Congrats), 1);
    tap({320, 100});  // not shown yet: ignored
    frames(30);
    EXPECT_EQ(then, 1);
    EXPECT_NE(dialog->parent(), nullptr);
    // As with the mission dialog, two taps in a row must give one hide and one report.
    tap({320, 100});
    tap({320, 100});
    frames(30);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(hidden, 1);
}

// Runs through no star to three stars. The coin line depends on the coins and not on the stars:
// two stars with 0 coins show none.
TEST_F(StageModalsTest, ClearRevealsOneStarAfterAnotherThenTheButtons) {
    struct Case {
        int stars;
        int coins;
        bool addCoin;
    } cases[] = {{0, 0, false}, {1, 30, true}, {2, 0, false}, {3, 90, true}};
    for (const Case& c : cases) {
        // Cleared for each case, or the star sounds of earlier cases would be added to the count
        // below.
        modaltest::silentAudio()->clearEvents();
        engine::RefPtr<ClearModalLayer> dialog(
            add(ClearModalLayer::create(15, c.stars, 4321, c.coins)));
        engine::Node* contents = dialog->contents();
        EXPECT_EQ(textOf(contents, "text_stage_no"), "15");
        EXPECT_EQ(textOf(contents, "text_score"), "4321");
        // Searched below "add_coin" because the name "text" alone could match another node. The
        // amount is filled in even when it is 0 and the line stays hidden.
        EXPECT_EQ(textOf(contents->findDescendant("add_coin"), "text"), std::to_string(c.coins));
        for (const char* name : {"btn_close", "btn_next", "btn_retry", "add_coin"})
            EXPECT_FALSE(visible(contents, name)) << name;
        // Paused on the first frame: every star still at nothing.
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(contents->findDescendant("star_" + std::to_string(k))->scale(), 0);
        // The timeline must stand still until show(), or the stars would start before the dialog
        // has come in.
        EXPECT_FALSE(dialog->timeline()->isPlaying());
        EXPECT_LT(dialog->contentsRanking()->position().y, 0);  // waits below the screen

        dialog->show();
        frames(24);  // moved in
        EXPECT_EQ(dialog->contents()->position(), dialog->shownPosition());
        EXPECT_GE(dialog->contentsRanking()->position().y, 0);
        // 3 * 21 + 5 = 68 frames leave time for all three stars in each case, so a star too many
        // would have appeared by now as well.
        frames(3 * 21 + 5);
        EXPECT_EQ(effectsPlayed(SoundPath::StarResult), c.stars) << c.stars;
        for (int k = 0; k < 3; ++k) {
            const std::string index = std::to_string(k);
            // Stars are won from the left: with one star only index 0 grows to full size and gets
            // a particle, while 1 and 2 stay at nothing.
            const bool won = k < c.stars;
            EXPECT_NEAR(contents->findDescendant("star_" + index)->scale(), won ? 1 : 0, 0.01)
                << c.stars << " star " << k;
            EXPECT_EQ(contents->findDescendant("star_particle_" + index)->children().size(),
                      won ? 1u : 0u)
                << c.stars << " star " << k;
        }
        for (const char* name : {"btn_close", "btn_next", "btn_retry"})
            EXPECT_TRUE(visible(contents, name)) << name;
        EXPECT_EQ(visible(contents, "add_coin"), c.addCoin);
        // Takes the dialog out without its closing move, so the next case starts in a scene
        // without it.
        dialog->removeFromParent();
    }
}

// Each button has its own guard: the second press of the same button is dropped, but pressing
// "next" does not stop "retry" or "close" from reporting.
TEST_F(StageModalsTest, ClearDialogButtonsEachReportOnceWithTheDialog) {
    engine::RefPtr<ClearModalLayer> dialog(add(ClearModalLayer::create(3, 0, 100, 0)));
    std::map<std::string, int> calls;
    dialog->setOnClickNext([&](ClearModalLayer* d) {
        EXPECT_EQ(d, dialog.get());
        ++calls["next"];
    });
    dialog->setOnClickRetry([&](ClearModalLayer* d) {
        EXPECT_EQ(d, dialog.get());
        ++calls["retry"];
    });
    dialog->setOnClickClose([&](ClearModalLayer* d) {
        EXPECT_EQ(d, dialog.get());
        ++calls["close"];
    });
    dialog->show();
    // The buttons are hidden until the stars are done. With no star won, 30 frames are enough for
    // the move and the buttons.
    frames(30);
    for (const char* name : {"btn_next", "btn_retry", "btn_close"})
        for (int i = 0; i < 2; ++i) press(dialog->contents(), name);
    // Comparing the whole map also catches a press that reached the wrong handler.
    EXPECT_EQ(calls, (std::map<std::string, int>{{"next", 1}, {"retry", 1}, {"close", 1}}));
    int then = 0;
    // The clicks leave the dialog open, since closing is up to whoever handles them. hide() then
    // takes it out of the scene and calls back once.
    dialog->hide([&] { ++then; });
    frames(30);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(then, 1);
}

TEST_F(StageModalsTest, ContinueOffersUpToTwoPricedButtons) {
    using Btn = ContinueModalLayer::BtnData;
    using T = ContinueModalLayer::kBtnType;
    // What is expected for one list of buttons. The price and picture of a side that is not shown
    // stay empty and are not checked.
    struct Case {
        std::vector<Btn> buttons;
        bool left, right;
        const char* leftPrice;
        const char* leftPicture;
        const char* rightPrice;
        const char* rightPicture;
        bool leftInMiddle;
    } cases[] = {
        {{}, false, false, "", "", "", "", false},
        {{{T::Step, 0}}, true, false, "FREE", "btn_hand.png", "", "", true},
        {{{T::ScratchTime, 450}, {T::Time, 500}},
         true,
         true,
         "450",
         "btn_spin.png",
         "500",
         "btn_time.png",
         false},
        {{{T::ScratchBakudan, 0}, {T::Bakudan, 500}, {T::Step, 1}},
         true,
         true,
         "FREE",
         "btn_spin.png",
         "500",
         "btn_bakudan.png",
         false},
    };
    // The first entry goes to the left button, the second to the right and a third is dropped, so
    // in the last case Step with price 1 appears nowhere. A price of 0 reads "FREE", and the
    // scratch kinds share the picture btn_spin.png.
    for (const Case& c : cases) {
        engine::RefPtr<ContinueModalLayer> dialog(
            add(ContinueModalLayer::create("No more moves!", c.buttons)));
        engine::Node* contents = dialog->contents();
        EXPECT_EQ(textOf(contents, "text"), "No more moves!");
        EXPECT_EQ(visible(contents, "btn_left"), c.left);
        EXPECT_EQ(visible(contents, "btn_right"), c.right);
        EXPECT_FALSE(visible(contents, "btn_close"));
        // Both sides are built from nodes with the same names, so each search starts at the side's
        // own node. The picture is compared by the end of its path.
        auto check = [&](const char* side, const char* price, const char* picture) {
            engine::Node* node = contents->findDescendant(side);
            EXPECT_EQ(textOf(node, "text_price"), price);
            EXPECT_TRUE(node->childByName<engine::Button>("btn")->normalFile().ends_with(
                std::string("images/modal/continue/") + picture))
                << node->childByName<engine::Button>("btn")->normalFile();
        };
        if (c.left) check("btn_left", c.leftPrice, c.leftPicture);
        if (c.right) check("btn_right", c.rightPrice, c.rightPicture);
        // A single button moves to the middle, x = 0. With two buttons, or with none, the left one
        // keeps its place at the side.
        EXPECT_EQ(contents->findDescendant("btn_left")->position().x == 0, c.leftInMiddle);
        dialog->show();
        frames(30);
        // The close button appears only once the dialog has come in, so a hasty tap cannot turn
        // the offer down.
        EXPECT_TRUE(visible(contents, "btn_close"));
        dialog->removeFromParent();
    }
}

// The offer buttons may report again and again, unlike the close button, because the player can
// come back to the same offer.
TEST_F(StageModalsTest, ContinueButtonsReportTheirDataUntilDisabledAndCloseReportsOnce) {
    using Btn = ContinueModalLayer::BtnData;
    using T = ContinueModalLayer::kBtnType;
    const std::vector<Btn> buttons = {{T::ScratchStep, 450}, {T::Step, 500}};
    engine::RefPtr<ContinueModalLayer> dialog(add(ContinueModalLayer::create("m", buttons)));
    auto* monster = dialog->findDescendant<ContinueMonsterNode>("monster");
    ASSERT_NE(monster, nullptr);
    ASSERT_NE(monster->timeline(), nullptr);
    EXPECT_TRUE(monster->timeline()->isPlaying());

    std::vector<Btn> clicked;
    int closed = 0;
    // The click hands over the entry the button was made from, so the handler learns both kind and
    // price.
    dialog->setOnClick([&](ContinueModalLayer* d, Btn data) {
        EXPECT_EQ(d, dialog.get());
        clicked.push_back(data);
    });
    dialog->setOnClickClose([&](ContinueModalLayer*) { ++closed; });
    dialog->show();
    frames(30);
    engine::Node* left = dialog->contents()->findDescendant("btn_left");
    engine::Node* right = dialog->contents()->findDescendant("btn_right");
    // Pressed again after the shop: each press reports, until the lost card disables it.
    press(left, "btn");
    press(left, "btn");
    dialog->disableLeftBtn();
    // The left button is off now, so this press must leave no entry, while the right one still
    // works: disabling goes by side.
    press(left, "btn");
    press(right, "btn");
    // Two presses on the left before it was disabled and one on the right make three entries in
    // this order.
    EXPECT_EQ(clicked, (std::vector<Btn>{buttons[0], buttons[0], buttons[1]}));
    dialog->disableRightBtn();
    press(right, "btn");
    EXPECT_EQ(clicked.size(), 3u);

    press(dialog->contents(), "btn_close");
    // The close button takes one press only, so the second must not count.
    press(dialog->contents(), "btn_close");
    EXPECT_EQ(closed, 1);
}

TEST_F(StageModalsTest, GameOverPicksItsWordAtRandomAndOffersTheSkipOnlyWhenAsked) {
    std::set<std::string> words;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // The seed is set before create() because the word is chosen there: it is read below
        // without the dialog being shown. Fixed seeds also make the test give the same result each
        // time.
        engine::Random::seed(seed);
        engine::RefPtr<GameOverModalLayer> dialog(add(GameOverModalLayer::create(false)));
        const std::string word = textOf(dialog->contents(), "text");
        EXPECT_TRUE(word == "GAME OVER" || word == "TOO BAD" || word == "SO SAD" ||
                    word == "BAD LUCK")
            << word;
        words.insert(word);
        dialog->removeFromParent();
    }
    // Forty seeds must bring up all four words. A choice stuck on some of them would pass the
    // check inside the loop but fail here.
    EXPECT_EQ(words.size(), 4u);

    // Here the word does not matter, only whether the skip offer is there and how it comes in.
    for (bool offered : {false, true}) {
        engine::RefPtr<GameOverModalLayer> dialog(add(GameOverModalLayer::create(offered)));
        engine::Node* skip = dialog->contents()->findDescendant("container_skip");
        EXPECT_EQ(skip->isVisible(), offered);
        EXPECT_FALSE(visible(dialog->contents(), "btn_close"));
        if (offered) {
            // The parts of the offer start at scale 0 so that they can grow once the dialog is in
            // place.
            for (engine::Node* child : skip->children()) EXPECT_FLOAT_EQ(child->scale(), 0);
        }
        dialog->show();
        frames(24);
        EXPECT_TRUE(visible(dialog->contents(), "btn_close"));
        if (!offered) continue;
        // The offer grows after the move: 24 + 12 = 36 frames after show() the figure must have
        // its full size.
        frames(12);
        engine::Node* chara = skip->findDescendant("chara");
        engine::Node* button = skip->findDescendant("btn_skip");
        EXPECT_NEAR(chara->scale(), 1, 0.01);
        // The button may already be moving, so the later height is compared with this one and not
        // with a fixed value.
        const float y0 = button->position().y;
        frames(24);  // halfway up its bob
        EXPECT_GT(button->position().y, y0 + 5);
        // Only the button bobs. The figure beside it must stay at its height.
        EXPECT_FLOAT_EQ(chara->position().y, 0);
    }
}

TEST_F(StageModalsTest, GameOverButtonsEachReportOnce) {
    engine::RefPtr<GameOverModalLayer> dialog(add(GameOverModalLayer::create(true)));
    std::map<std::string, int> calls;
    dialog->setOnClickRetry([&](GameOverModalLayer*) { ++calls["retry"]; });
    dialog->setOnClickClose([&](GameOverModalLayer*) { ++calls["close"]; });
    dialog->setOnClickSkip([&](GameOverModalLayer*) { ++calls["skip"]; });
    dialog->show();
    // Longer than the 30 frames used elsewhere, because the skip button starts at scale 0 and
    // grows only after the dialog has come in.
    frames(60);
    // Two presses on each button, with one report from each: no button blocks another, and the
    // dialog stays open until hide().
    for (const char* name : {"btn_retry", "btn_close", "btn_skip"})
        for (int i = 0; i < 2; ++i) press(dialog->contents(), name);
    EXPECT_EQ(calls, (std::map<std::string, int>{{"retry", 1}, {"close", 1}, {"skip", 1}}));
    // hide() is called without a callback here and must still take the dialog out of the scene.
    dialog->hide();
    frames(30);
    EXPECT_EQ(dialog->parent(), nullptr);
}

}  // namespace
