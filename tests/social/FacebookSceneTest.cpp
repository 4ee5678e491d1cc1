// Facebook from a screen: the login, then the player's info and friends in turn, and the coin
// bonus that only a login from the invitation dialog earns.
#include "OnlineTestSupport.h"
#include "Scenes/BaseScene.h"
#include "data/RemoteConfigManager.h"
#include "modals/InviteFacebookModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "online/FacebookManager.h"
#include "platform/DesktopSheets.h"

namespace onlinetest {
namespace {

// Runs a Facebook login through a screen against the local test server and checks when coins are
// paid. The fixture makes two befriended accounts and swaps the sign-in dialog for a presenter
// that answers at once, so one tap on the invitation's button leads through login, player info and
// friends. The screen counts its friends callbacks, and the test waits on that count before it
// reads the saved data and the point total.
class FacebookScene : public BaseScene {
public:
    static FacebookScene* create() { return engine::createRef<FacebookScene>(); }
    void didGetFacebookFriends() override {
        ++friends;
        BaseScene::didGetFacebookFriends();
    }
    int friends = 0;
};

// Looks at direct children only and returns the first whose dynamic type is T or derives from it.
// It gives null when there is none, which the test's last check relies on.
template <class T>
T* childOf(engine::Node* parent) {
    for (engine::Node* child : parent->children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

class FacebookSceneTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        startServer();
        std::string error;
        alice_ = server_->services().addTestAccount("Alice", "", "", &error)->id;
        const std::string bob = server_->services().addTestAccount("Bob", "", "", &error)->id;
        server_->services().addFriendship(alice_, bob);
        // Alice was added first, so accounts.at(0) is her and the saved player's id can be
        // compared with alice_.
        FacebookPlugin::setSignInPresenter(
            [](const std::vector<FacebookTestAccount>& accounts,
               FacebookPlugin::SignInAnswer answer) { answer(accounts.at(0).id); });
        screen_ = FacebookScene::create();
        scene_->addChild(screen_);
    }
    std::string alice_;
    FacebookScene* screen_ = nullptr;
};

TEST_F(FacebookSceneTest, ALoginFromTheInvitationEarnsTheBonusOnceAndOneFromElsewhereNone) {
    bool closed = false;
    screen_->showInviteFacebookModalIfNeed([&closed] { closed = true; });
    auto* invite = childOf<InviteFacebookModalLayer>(screen_);
    ASSERT_NE(invite, nullptr);
    frames(40);
    tapNode(invite->contents()->findDescendant("btn_fb"));
    EXPECT_TRUE(screen_->isLoadingShown());
    ASSERT_TRUE(stepUntil([&] { return screen_->friends == 1; }));
    EXPECT_EQ(FacebookManager::getSavedPlayer().id, alice_);
    EXPECT_EQ(FacebookManager::getSavedFriends().size(), 1u);
    EXPECT_FALSE(screen_->isLoadingShown());
    const int bonus = RemoteConfigManager::coinLoginFacebookBonus();
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), bonus);

    // The friends arriving again while the thanks are on screen earn nothing more.
    screen_->didGetFacebookFriends();
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), bonus);
    auto* thanks = childOf<SimpleModalLayer>(screen_);
    ASSERT_NE(thanks, nullptr);
    frames(40);
    tapNode(thanks->findDescendant("btn"));
    ASSERT_TRUE(stepUntil([&] { return closed; }));

    // A later login (the title's) is not the invitation's.
    screen_->logoutFacebook();
    screen_->loginFacebook();
    // The count reaches 3 because the first login gave one, the direct call above the second, and
    // this login the third.
    ASSERT_TRUE(stepUntil([&] { return screen_->friends == 3; }));
    frames(10);
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), bonus);
    EXPECT_EQ(childOf<SimpleModalLayer>(screen_), nullptr);
}

}  // namespace
}  // namespace onlinetest
