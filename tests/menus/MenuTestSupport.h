// The dialog fixture of the modal tests (a running scene, the game's layouts and pictures, a
// silent audio back end), with the string tables on the search paths, a fresh player document
// for every test and the clock fixed.
#pragma once

#include <string>

#include "../modals/ModalTestSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/ui/Widget.h"

namespace menutest {

inline constexpr double kNow = 1700000000;

class MenuTest : public modaltest::ModalTest {
protected:
    static void SetUpTestSuite() {
        ModalTest::SetUpTestSuite();
        auto& files = engine::FileUtils::shared();
        auto paths = files.searchPaths();
        paths.push_back(BONBON_SOURCE_DIR "/content/strings/");
        files.setSearchPaths(paths);
    }
    void SetUp() override {
        engine::Clock::fix(kNow);
        auto& files = engine::FileUtils::shared();
        files.removeFile(files.writablePath() + "pmud");
        ModalTest::SetUp();
    }
    void TearDown() override {
        ModalTest::TearDown();
        engine::MainThreadQueue::shared().discardAll();
        engine::Clock::release();
    }

    // A tap on the widget's anchor point (the middle of the game's buttons).
    static void tapOn(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        tap(node->worldPosition());
    }
};

}  // namespace menutest
