/*
 * Exercises reference counting, singletons and the geometry types. Counted reports how many of its
 * objects live through an int owned by the test, so a leak or an early free shows as a wrong
 * number. Draining the pool by hand drops the creators' references, after which only the pointers
 * and lists under test keep an object alive.
 */
#include <gtest/gtest.h>

#include "core/CoreTestSupport.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Singleton.h"

namespace {

class Counted : public engine::Ref {
public:
    static Counted* create(int* alive, bool succeed = true) {
        return engine::createRef<Counted>(alive, succeed);
    }
    bool init(int* alive, bool succeed) {
        alive_ = alive;
        // Counted even when init() is about to fail, because the destructor takes one off for that
        // object too.
        ++*alive_;
        return succeed;
    }

protected:
    ~Counted() override { --*alive_; }

private:
    int* alive_ = nullptr;
};

class RefTest : public coretest::DirectorFixture {};

TEST_F(RefTest, FailedInitFreesTheObject) {
    int alive = 0;
    const auto pooled = engine::AutoreleasePool::shared().size();
    EXPECT_EQ(Counted::create(&alive, false), nullptr);
    EXPECT_EQ(alive, 0);
    // A pool entry left behind would point at the freed object.
    EXPECT_EQ(engine::AutoreleasePool::shared().size(), pooled);
}

TEST_F(RefTest, PointerAndVectorHoldTheirReferences) {
    int alive = 0;
    engine::RefPtr<Counted> first(Counted::create(&alive));
    engine::RefVector<Counted> list{Counted::create(&alive), first.get()};
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(alive, 2);
    // One held by first and one by the list; the pool's share went with the drain.
    EXPECT_EQ(first->referenceCount(), 2u);

    engine::RefPtr<Counted> copy = first;
    engine::RefPtr<Counted> moved = std::move(copy);
    EXPECT_EQ(copy.get(), nullptr);
    // The move hands over copy's reference without adding one: first, list and moved hold the
    // three.
    EXPECT_EQ(first->referenceCount(), 3u);
    moved = moved.get();  // self-assignment keeps the object
    EXPECT_EQ(first->referenceCount(), 3u);

    engine::RefVector<Counted> other = list;
    EXPECT_EQ(list.indexOf(first.get()), 1);
    list.removeAt(0);
    EXPECT_EQ(alive, 2);  // still in the copy
    other.clear();
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(list.remove(first.get()));
    EXPECT_FALSE(list.contains(first.get()));
    first = nullptr;
    moved = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST_F(RefTest, DrainTakesObjectsAutoreleasedByDestructors) {
    int alive = 0;
    struct Owner : engine::Ref {
        engine::RefPtr<Counted> held;
        // held drops its reference right after this body, so the extra one keeps the object alive
        // until the pool, already draining, lets it go.
        ~Owner() override { held.get()->retain(), held.get()->autorelease(); }
    };
    auto* owner = new Owner();
    owner->held = Counted::create(&alive);
    owner->autorelease();
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(engine::AutoreleasePool::shared().size(), 0u);
}

class Manager : public Singleton<Manager> {
    friend class Singleton<Manager>;
    Manager() { ++constructed; }

public:
    static inline int constructed = 0;
    int value = 0;
};

TEST(SingletonTest, CreatedOnceOnFirstUse) {
    // Holds only while no earlier code has called getInstance() on Manager.
    EXPECT_EQ(Manager::constructed, 0);
    Manager::getInstance()->value = 5;
    EXPECT_EQ(Manager::getInstance()->value, 5);
    EXPECT_EQ(Manager::getInstance(), Manager::getInstance());
    EXPECT_EQ(Manager::constructed, 1);
}

TEST(GeometryTest, TransformsComposeAndInvert) {
    const auto transform = engine::Transform2D::translation({10, 20}) *
                           engine::Transform2D::rotationClockwise(90) *
                           engine::Transform2D::scaling(2, 3);
    const engine::Vec2 point{1, 1};
    const engine::Vec2 mapped = transform.apply(point);
    // Rightmost first: (1, 1) scales to (2, 3), turns clockwise to (3, -2) and moves to (13, 18).
    EXPECT_TRUE(mapped.nearlyEquals({13, 18}));
    EXPECT_TRUE(transform.inverted().apply(mapped).nearlyEquals(point));
    EXPECT_EQ(engine::Transform2D::scaling(0, 1).inverted(), engine::Transform2D::identity());

    const engine::Rect a{0, 0, 10, 10}, b{5, 5, 10, 10}, far{20, 20, 1, 1};
    EXPECT_TRUE(a.intersects(b));
    EXPECT_FALSE(a.intersects(far));
    EXPECT_EQ(a.unionWith(b), engine::Rect(0, 0, 15, 15));
    EXPECT_EQ(a.intersection(b), engine::Rect(5, 5, 5, 5));
    // Disjoint rectangles give an empty one, not a negative width.
    EXPECT_EQ(a.intersection(far), engine::Rect());
    EXPECT_TRUE(a.contains({10, 10}));
    EXPECT_EQ(engine::RgbaF(engine::Rgba8(255, 128, 0, 64)).toRgba8(),
              engine::Rgba8(255, 128, 0, 64));
    EXPECT_EQ(engine::Vec2(3, 4).normalized(), engine::Vec2(0.6f, 0.8f));
    EXPECT_EQ(engine::Vec2().normalized(), engine::Vec2());
}

}  // namespace
