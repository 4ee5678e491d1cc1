/*
 * Draws small scenes into a real SDL window and reads pixels back, so that scaling, clipping,
 * text, off-screen pictures and input are checked on what the renderer really produced. For each
 * test the fixture opens a window and makes an empty scene the running one; the test adds nodes,
 * draws, and then compares colours. Points are given either as raw window pixels or as design
 * points, which at() sends through the window's own mapping. The director is shared by the whole
 * process, so it is reset before and after each test. Without a display the tests are skipped
 * instead of failing.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/FadeTransition.h"
#include "engine/core/Scene.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/RenderTexture.h"
#include "engine/ui/Sprite.h"

namespace {

using engine::Rgba8;
using engine::Vec2;

// 400 x 568 pixels shows the 640 x 1136 design area at scale 0.5 with 40-pixel bars left and
// right, so every test also goes through the show-all letterboxing.
class WindowTest : public ::testing::Test {
protected:
    // A skip in here returns at once and the test body does not run, but TearDown still does. It
    // therefore has to cope with an empty window_ and a null scene_.
    void SetUp() override {
        engine::addBuildAssetsSearchPath();
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        engine::WindowOptions options;
        options.width = 400;
        options.height = 568;
        options.resizable = false;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        // Reset before the scene is made, so that nothing left from an earlier test is running
        // when this scene takes over.
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
    }
    void TearDown() override {
        // The director goes first, while the window is still open, so that whatever the scene lets
        // go of is released before the renderer disappears.
        engine::Director::shared().reset();
        window_.reset();
    }

    // A window pixel for a design point.
    Rgba8 at(Vec2 design) {
        // Design y grows upwards and window y downwards: (200, 700) becomes x = 40 + 100 = 140 and
        // y = 568 - 350 = 218. The casts below cut off fractions and one pixel spans two design
        // units, so test points should stay a few units away from an edge.
        const Vec2 pixel = window_->designToWindow(design);
        return window_->pixelAt(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
    }
    // Draws without stepping the director, so no time passes between building the scene and
    // reading its pixels.
    void draw() { window_->draw(scene_); }
    // Compares each colour channel on its own and ignores alpha. The tolerance leaves room for
    // rounding and blending: with 8, an expected 128 accepts 120 to 136.
    static bool isColor(Rgba8 pixel, Rgba8 expected, int tolerance = 24) {
        return std::abs(pixel.r - expected.r) <= tolerance &&
               std::abs(pixel.g - expected.g) <= tolerance &&
               std::abs(pixel.b - expected.b) <= tolerance;
    }

    std::unique_ptr<engine::Window> window_;
    // Not owned here: the fixture hands it to the director and never deletes it.
    engine::Scene* scene_ = nullptr;
};

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kGreen(0, 255, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);
const Rgba8 kBlack(0, 0, 0, 255);

TEST_F(WindowTest, ShowAllLetterboxesTheDesignArea) {
    auto* background = engine::LayerColor::create(kBlue);
    scene_->addChild(background);
    draw();
    // The design area fills window columns 40 to 359 (640 x 0.5 = 320 pixels). Besides the middle,
    // the test reads one pixel inside each edge, so a shift of two pixels would show.
    EXPECT_TRUE(isColor(window_->pixelAt(200, 284), kBlue));
    EXPECT_TRUE(isColor(window_->pixelAt(41, 284), kBlue));
    EXPECT_TRUE(isColor(window_->pixelAt(358, 284), kBlue));
    // The bars stay black even though the layer is as wide as the design area.
    EXPECT_TRUE(isColor(window_->pixelAt(20, 284), kBlack));
    EXPECT_TRUE(isColor(window_->pixelAt(380, 284), kBlack));
    // The lower-left corner of the picture is the design origin. The opposite corner gives (360 -
    // 40) / 0.5 = 640 and 568 / 0.5 = 1136.
    EXPECT_TRUE(window_->windowToDesign({40, 568}).nearlyEquals({0, 0}));
    EXPECT_TRUE(window_->windowToDesign({360, 0}).nearlyEquals({640, 1136}));
}

TEST_F(WindowTest, SpriteLandsWhereItsPositionScaleAndRotationPutIt) {
    // A 20 x 10 picture, scaled 2 and turned 90 degrees clockwise: it covers 20 x 40 design units
    // around its position.
    auto* sprite = engine::Sprite::createWithTexture(engine::Texture::solid(20, 10, 0xff0000ff));
    sprite->setPosition(200, 700);
    sprite->setScale(2);
    sprite->setRotation(90);
    scene_->addChild(sprite);
    draw();
    // The turned sprite covers x 190 to 210 and y 680 to 720. The next two points lie 16 units
    // above and below the centre, where an unturned sprite, only 20 units high, would not reach.
    EXPECT_TRUE(isColor(at({200, 700}), kRed));
    EXPECT_TRUE(isColor(at({193, 716}), kRed));
    EXPECT_TRUE(isColor(at({207, 684}), kRed));
    EXPECT_TRUE(isColor(at({200, 726}), kBlack));  // beyond the turned height
    EXPECT_TRUE(isColor(at({216, 700}), kBlack));  // beyond the turned width
    EXPECT_TRUE(isColor(at({230, 700}), kBlack));  // where the unturned sprite would reach

    // Anchor, opacity, colour and additive blending.
    sprite->setRotation(0);
    sprite->setScale(1);
    // The position now marks the lower-left corner, so the unscaled picture covers x 200 to 220
    // and y 700 to 710. Its middle is (210, 705), the point read from here on.
    sprite->setAnchor({0, 0});
    sprite->setColor(engine::Rgb8(0, 255, 0));  // red picture tinted green: nothing is left
    draw();
    EXPECT_TRUE(isColor(at({210, 705}), kBlack));
    // White leaves the picture's own red as it is, so the next reading depends on opacity alone:
    // 255 x 128 / 255 = 128 over black.
    sprite->setColor(engine::Rgb8::white());
    sprite->setOpacity(128);
    draw();
    EXPECT_TRUE(isColor(at({210, 705}), Rgba8(128, 0, 0, 255), 8));
    EXPECT_TRUE(isColor(at({195, 705}), kBlack));  // left of the anchor at the lower-left
    auto* blue = engine::LayerColor::create(kBlue, 100, 100);
    blue->setPosition(150, 650);
    // The order -1 puts the layer behind the sprite although it is added later. Additive blending
    // then sums the channels, red 255 and blue 255, where normal blending at full opacity would
    // show plain red.
    scene_->addChild(blue, -1);
    sprite->setOpacity(255);
    sprite->setBlendMode(engine::BlendMode::Additive);
    draw();
    EXPECT_TRUE(isColor(at({210, 705}), Rgba8(255, 0, 255, 255)));
}

TEST_F(WindowTest, ClippingShowsChildrenOnlyOverTheStencil) {
    // One row for each mix of inversion and threshold. At threshold 1 the whole rectangle of the
    // picture counts as stencil, its transparent half included; at 0.5 only the opaque half does.
    // Inverting swaps shown and hidden in both cases.
    struct Case {
        const char* name;
        bool inverted;
        float threshold;
        Rgba8 insideStencil;
        Rgba8 outsideStencil;
        Rgba8 transparentCorner;
    } cases[] = {
        {"plain", false, 1.0f, kGreen, kBlack, kGreen},
        {"inverted", true, 1.0f, kBlack, kGreen, kBlack},
        {"alpha threshold", false, 0.5f, kGreen, kBlack, kBlack},
        {"inverted with threshold", true, 0.5f, kBlack, kGreen, kGreen},
    };
    // The stencil: a 100 x 100 picture whose left half is opaque and right half transparent.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect left{0, 0, 50, 100};
    // The fill writes alpha as it is and does not blend. The whole surface has to be made
    // transparent first, as this fill would otherwise wipe out the opaque half.
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 255, 255, 255));
    auto half = engine::Texture::fromSurface(surface, "half");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip of the previous case would still be drawn and could colour the points read
        // below.
        scene_->removeAllChildren();
        auto* stencil = engine::Sprite::createWithTexture(half);
        // The stencil is centred here, so it covers x 270 to 370. The points at 295 and 345 are
        // the middles of its opaque and transparent halves.
        stencil->setPosition(320, 568);
        auto* clip = engine::ClippingNode::create(stencil);
        clip->setInverted(c.inverted);
        clip->setAlphaThreshold(c.threshold);
        clip->addChild(engine::LayerColor::create(kGreen));
        scene_->addChild(clip);
        draw();
        EXPECT_TRUE(isColor(at({295, 568}), c.insideStencil));      // opaque half
        EXPECT_TRUE(isColor(at({345, 568}), c.transparentCorner));  // transparent half
        EXPECT_TRUE(isColor(at({100, 200}), c.outsideStencil));     // far away
    }
}

TEST_F(WindowTest, SeveralStencilsAddUpAndClipsNest) {
    // Makes a 40 x 40 stencil from its lower-left corner. Red is expected nowhere below, so a
    // stencil that got painted itself would fail the test.
    auto square = [](float x, float y) {
        auto* node = engine::LayerColor::create(kRed, 40, 40);
        node->setPosition(x, y);
        return node;
    };
    auto* clip = engine::ClippingNode::create();
    clip->addStencil(square(100, 100));
    clip->addStencil(square(300, 100));
    // This stencil covers 310 to 350 across and 110 to 150 up. It overlaps the outer square at 300
    // only between 310 and 340, so (305, 105) is in the outer one alone and (325, 125) is in both.
    auto* inner = engine::ClippingNode::create(square(310, 110));
    inner->addChild(engine::LayerColor::create(kBlue));
    clip->addChild(engine::LayerColor::create(kGreen));
    // Added after the green layer so that the blue is drawn over it.
    clip->addChild(inner);
    scene_->addChild(clip);
    draw();
    EXPECT_TRUE(isColor(at({105, 105}), kGreen));
    EXPECT_TRUE(isColor(at({305, 105}), kGreen));  // second stencil, outside the inner one
    EXPECT_TRUE(isColor(at({325, 125}), kBlue));   // inside both
    EXPECT_TRUE(isColor(at({200, 120}), kBlack));  // between the stencils
}

TEST_F(WindowTest, LabelIsDrawnInItsColour) {
    auto* label = engine::Label::createWithTTF("HHHH", "fonts/LuckiestGuy.ttf", 80);
    label->setTextColor(Rgba8(255, 255, 0, 255));
    label->setPosition(320, 568);
    scene_->addChild(label);
    draw();
    const engine::Rect box = label->boundingBox();
    int yellow = 0, other = 0;
    // Walks along the middle row in steps of two design units, which is one window pixel, so each
    // step reads a new pixel.
    for (float x = box.minX(); x < box.maxX(); x += 2) {
        const Rgba8 pixel = at({x, box.midY()});
        if (isColor(pixel, Rgba8(255, 255, 0, 255), 40))
            ++yellow;
        else if (!isColor(pixel, kBlack))
            ++other;
    }
    EXPECT_GT(yellow, 20);
    EXPECT_TRUE(isColor(at({box.minX() - 20, box.midY()}), kBlack));
}

TEST_F(WindowTest, LabelAlignsItsTextInsideItsBox) {
    struct Case {
        engine::TextAlign align;
        // For a box 400 units wide, Center allows ink between 100 and 300 units from the left
        // edge, and the checks below add a slack of 4 units on both sides.
        float inkFrom, inkTo;  // where the ink may be, as fractions of the box width
    } cases[] = {
        {engine::TextAlign::Left, 0.0f, 0.5f},
        {engine::TextAlign::Center, 0.25f, 0.75f},
        {engine::TextAlign::Right, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        scene_->removeAllChildren();
        auto* label = engine::Label::createWithSystemFont("III", 40, engine::Size(400, 80), c.align,
                                                          engine::VerticalAlign::Center);
        label->setPosition(320, 568);
        scene_->addChild(label);
        draw();
        const engine::Rect box = label->boundingBox();
        // -1 means no ink found yet. The wide tolerance of 60 against black keeps faint smoothed
        // edges from counting as ink.
        float first = -1, last = -1;
        for (float x = box.minX(); x < box.maxX(); x += 2) {
            if (!isColor(at({x, box.midY()}), kBlack, 60)) {
                if (first < 0) first = x;
                last = x;
            }
        }
        // Has to stop the test here: with no ink, last would still be -1 and pass the upper limit
        // below.
        ASSERT_GE(first, 0) << "no ink";
        EXPECT_GE(first, box.minX() + box.size.width * c.inkFrom - 4);
        EXPECT_LE(last, box.minX() + box.size.width * c.inkTo + 4);
    }
}

TEST_F(WindowTest, RenderTextureKeepsWhatWasDrawnIntoIt) {
    auto* target = engine::RenderTexture::create(64, 64);
    ASSERT_TRUE(target->hasPicture());
    auto* square = engine::LayerColor::create(kRed, 32, 64);
    // The square is never added to the scene, so any red on the screen must come from the stored
    // picture. That picture is centred at x 320 and covers 288 to 352, with the red in its left 32
    // units.
    ASSERT_TRUE(target->render(square, true));
    target->setPosition(320, 568);
    scene_->addChild(target);
    draw();
    EXPECT_TRUE(isColor(at({300, 568}), kRed));    // left half of the picture
    EXPECT_TRUE(isColor(at({340, 568}), kBlack));  // right half stayed transparent
}

TEST_F(WindowTest, RenderTexturePictureServesAsAStencil) {
    // Draw the left half of a picture, then clip with it: only that half counts.
    auto* target = engine::RenderTexture::create(100, 100);
    ASSERT_TRUE(target->render(engine::LayerColor::create(kRed, 50, 100), true));
    auto* stencil = engine::Sprite::createWithTexture(target->texture());
    stencil->setPosition(320, 568);
    auto* clip = engine::ClippingNode::create(stencil);
    // At threshold 1 the undrawn half would count as stencil as well, and the point at 345 would
    // turn green.
    clip->setAlphaThreshold(0.5f);
    clip->addChild(engine::LayerColor::create(kGreen));
    scene_->addChild(clip);
    draw();
    EXPECT_TRUE(isColor(at({295, 568}), kGreen));
    EXPECT_TRUE(isColor(at({345, 568}), kBlack));
}

TEST_F(WindowTest, ResizedWindowIsMappedAgain) {
    scene_->addChild(engine::LayerColor::create(kBlue));
    window_->setSize(640, 568);  // wider: still scale 0.5, now with 160-pixel bars
    // The X server confirms the new size with an event, which the renderer must see first.
    int width = 0, height = 0;
    // Waits up to about half a second, handling events on each pass, and stops as soon as the new
    // width is reported.
    for (int wait = 0; wait < 100; ++wait) {
        window_->pollEvents();
        window_->size(&width, &height);
        if (width == 640) break;
        SDL_Delay(5);
    }
    if (width != 640) GTEST_SKIP() << "the display did not resize the window";
    // The GL back buffer takes the new size when the next frame is shown: one frame later the
    // whole window is drawn.
    draw();
    window_->present();
    draw();
    // The picture now spans columns 160 to 479, and each edge is read 10 pixels to either side.
    // With the old 40-pixel bars, column 150 would be blue and column 470 black.
    EXPECT_TRUE(isColor(window_->pixelAt(150, 284), kBlack));
    EXPECT_TRUE(isColor(window_->pixelAt(170, 284), kBlue));
    EXPECT_TRUE(isColor(window_->pixelAt(470, 284), kBlue));
    EXPECT_TRUE(isColor(window_->pixelAt(490, 284), kBlack));
    EXPECT_TRUE(window_->windowToDesign({160, 568}).nearlyEquals({0, 0}));
}

TEST_F(WindowTest, MouseBecomesTouchesForTheRightListenerThroughTheScaling) {
    engine::FrameLoop loop(*window_);
    auto* left = engine::LayerColor::create(kRed, 100, 100);
    left->setPosition(100, 500);
    auto* right = engine::LayerColor::create(kBlue, 100, 100);
    right->setPosition(400, 500);
    scene_->addChild(left);
    scene_->addChild(right);
    std::vector<std::string> heard;
    Vec2 began;
    // The callbacks run after this call has returned, so node and name are copied into them, while
    // heard and began refer to the test's own variables. Returning false from onBegan leaves the
    // touch to other listeners.
    auto listen = [&](engine::Node* node, std::string name) {
        auto* listener = engine::TouchListener::create();
        listener->setSwallowTouches(true);
        listener->onBegan = [&, node, name](const engine::Touch& touch) {
            if (!node->hitTest(touch.location())) return false;
            heard.push_back(name + " began");
            began = touch.location();
            return true;
        };
        listener->onMoved = [&, name](const engine::Touch&) { heard.push_back(name + " moved"); };
        listener->onEnded = [&, name](const engine::Touch&) { heard.push_back(name + " ended"); };
        listener->onCancelled = [&, name](const engine::Touch&) {
            heard.push_back(name + " cancelled");
        };
        engine::Director::shared().eventDispatcher().addTouchListener(listener, node);
    };
    listen(left, "left");
    listen(right, "right");
    loop.runFrame(1 / 60.0f);

    // Feeds the window a hand-made event in window pixels, so no real mouse is needed and the
    // point passes through the same scaling as real input.
    auto mouse = [&](Uint32 type, Vec2 design) {
        const Vec2 pixel = window_->designToWindow(design);
        SDL_Event event{};
        event.type = type;
        // SDL_Event is a union, so only the member that belongs to the type may be filled. The
        // mask says that the left button is held during the move.
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = static_cast<int>(pixel.x);
            event.motion.y = static_cast<int>(pixel.y);
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<int>(pixel.x);
            event.button.y = static_cast<int>(pixel.y);
        }
        window_->handleEvent(event);
    };
    mouse(SDL_MOUSEBUTTONDOWN, {450, 550});
    mouse(SDL_MOUSEMOTION, {460, 560});
    mouse(SDL_MOUSEBUTTONUP, {460, 560});
    // This press is never released. Losing the focus has to end the touch as cancelled, not as
    // ended.
    mouse(SDL_MOUSEBUTTONDOWN, {150, 520});
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    window_->handleEvent(focusLost);
    mouse(SDL_MOUSEBUTTONDOWN, {20, 20});  // on no listener's node

    EXPECT_EQ(heard, (std::vector<std::string>{"right began", "right moved", "right ended",
                                               "left began", "left cancelled"}));
    // began keeps the last accepted press. The one at (20, 20) hit neither node, so its callback
    // returned before storing it.
    EXPECT_NEAR(began.x, 150, 2.5);  // one window pixel is two design units here
    EXPECT_NEAR(began.y, 520, 2.5);
}

TEST_F(WindowTest, FrameLoopStepsTheDirectorAndPaintsTheFadeCurtain) {
    engine::FrameLoop loop(*window_);
    scene_->addChild(engine::LayerColor::create(kRed));
    loop.advanceFrame(1 / 60.0f);
    EXPECT_TRUE(isColor(window_->pixelAt(200, 284), kRed));
    auto* next = engine::Scene::create();  // after the frame: a frame frees what nobody holds
    next->addChild(engine::LayerColor::create(kGreen));
    // A 0.8 s fade: at 0.2 s the red scene is half covered by black; from 0.4 s the green one
    // shows through a clearing curtain; at the end it is plain green.
    engine::Director::shared().replaceScene(engine::FadeTransition::create(0.8f, next));
    // The frame time is passed in, so the fade does not depend on the speed of the machine. 12
    // frames are 0.2 s, half of the 0.4 s darkening. One frame changes the colour by about 11, so
    // a tolerance of 30 allows a drift of two frames.
    for (int i = 0; i < 12; ++i) loop.advanceFrame(1 / 60.0f);
    EXPECT_TRUE(isColor(window_->pixelAt(200, 284), Rgba8(128, 0, 0, 255), 30));
    // 36 frames make 0.6 s, halfway through the clearing of the curtain.
    for (int i = 0; i < 24; ++i) loop.advanceFrame(1 / 60.0f);
    EXPECT_TRUE(isColor(window_->pixelAt(200, 284), Rgba8(0, 128, 0, 255), 30));
    // 56 frames make about 0.93 s, safely past the end of the fade.
    for (int i = 0; i < 20; ++i) loop.advanceFrame(1 / 60.0f);
    EXPECT_TRUE(isColor(window_->pixelAt(200, 284), kGreen));
    loop.runFrame(1 / 60.0f);
    // 57 calls of advanceFrame came before, so a count of one shows that only runFrame records
    // frame times.
    EXPECT_EQ(loop.frameTimes().size(), 1u);
}

}  // namespace
