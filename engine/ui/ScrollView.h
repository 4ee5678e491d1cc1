#pragma once

#include <functional>
#include <vector>

#include "engine/ui/Widget.h"

namespace engine {

// A clipped view onto a larger inner container that the player drags. Children belong in the
// inner container (innerContainer()->addChild). With bounce on, the content can be pulled past
// its ends and springs back; with inertia on, a flick keeps it moving and slowing down.
class ScrollView : public Panel {
public:
    enum class Direction { None, Vertical, Horizontal, Both };
    enum class EventType {
        Scrolling,
        ScrollToTop,
        ScrollToBottom,
        ScrollToLeft,
        ScrollToRight,
        BounceTop,
        BounceBottom,
        BounceLeft,
        BounceRight,
        ScrollingEnded
    };
    using ScrollCallback = std::function<void(ScrollView*, EventType)>;

    static ScrollView* create();
    bool init() override;

    void setDirection(Direction direction) { direction_ = direction; }
    Direction direction() const { return direction_; }
    Panel* innerContainer() const { return inner_; }
    // Never smaller than the view; the content starts at the top (the left when horizontal).
    void setInnerContainerSize(Size size);
    Size innerContainerSize() const { return inner_->contentSize(); }
    void setInnerContainerPosition(Vec2 position);
    Vec2 innerContainerPosition() const { return inner_->position(); }
    void setContentSize(Size size) override;

    void setBounceEnabled(bool enabled) { bounce_ = enabled; }
    bool isBounceEnabled() const { return bounce_; }
    void setInertiaScrollEnabled(bool enabled) { inertia_ = enabled; }
    bool isInertiaScrollEnabled() const { return inertia_; }
    void addEventListener(ScrollCallback callback) { scrollCallback_ = std::move(callback); }

    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    // 0 is the top (left), 100 the bottom (right).
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void scrollToTop(float seconds);
    void scrollToBottom(float seconds);
    void scrollToPercentVertical(float percent, float seconds);
    void scrollToPercentHorizontal(float percent, float seconds);
    void stopAutoScroll();
    bool isAutoScrolling() const { return autoScrolling_; }
    bool isScrolling() const { return dragging_ || autoScrolling_ || !velocity_.nearlyEquals({}); }

    // Touches of widgets inside the view come here too, so a drag that starts on a button scrolls.
    void interceptTouch(TouchPhase phase, const Touch& touch, Widget* sender);
    // Whether the view has taken over this touch as a drag.
    bool isDraggingTouch(int touchId) const { return dragging_ && dragTouch_ == touchId; }

    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;
    void update(float dt) override;

    // How far the finger must travel before a touch becomes a drag (design units).
    static constexpr float kDragThreshold = 12;

protected:
    // The allowed range of the inner container's position.
    Vec2 minPosition() const;
    Vec2 maxPosition() const;
    Vec2 clamp(Vec2 position) const;
    void moveInner(Vec2 delta);
    void beginDrag(const Touch& touch);
    void dragTo(const Touch& touch);
    void endDrag();
    void startAutoScroll(Vec2 target, float seconds);
    void notify(EventType type);
    virtual void onDragEnded(Vec2 releaseVelocity);
    virtual void onScrolled() {}

    Panel* inner_ = nullptr;
    Direction direction_ = Direction::Vertical;
    bool bounce_ = true;
    bool inertia_ = true;
    ScrollCallback scrollCallback_;

    bool tracking_ = false;
    bool dragging_ = false;
    int dragTouch_ = -1;
    Vec2 dragStart_;
    Vec2 lastPoint_;
    Vec2 velocity_;
    Vec2 recentVelocity_;
    Vec2 samplePoint_;
    double sampleTime_ = 0;
    bool autoScrolling_ = false;
    Vec2 autoFrom_, autoTo_;
    float autoElapsed_ = 0, autoDuration_ = 0;
};

// A scroll view whose children are items laid out in a column (or row), with a margin between
// them, aligned by the gravity across the direction.
class ListView : public ScrollView {
public:
    enum class Gravity { Left, Right, CenterHorizontal, Top, Bottom, CenterVertical };

    static ListView* create();
    bool init() override;

    void pushBackCustomItem(Node* item);
    void insertCustomItem(Node* item, std::size_t index);
    void removeItem(std::size_t index);
    void removeLastItem();
    void removeAllItems();
    const std::vector<Node*>& items() const { return items_; }
    Node* item(std::size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
    // The item's index, or -1.
    long index(const Node* item) const;

    void setItemsMargin(float margin);
    float itemsMargin() const { return margin_; }
    void setGravity(Gravity gravity);
    // Lays the items out again (after an item changed its size).
    void doLayout();
    // Scrolls at once so that the item's point at `itemAnchor` (fractions of its size, y up)
    // sits at `positionRatioInView` of the view (fractions of its size, y up), as far as the
    // content allows.
    void jumpToItem(std::size_t index, Vec2 positionRatioInView, Vec2 itemAnchor);
    void setContentSize(Size size) override;

protected:
    std::vector<Node*> items_;
    float margin_ = 0;
    Gravity gravity_ = Gravity::CenterHorizontal;
};

// A horizontal scroll view of pages the size of the view that snaps to whole pages.
class PageView : public ScrollView {
public:
    enum class EventType { TurningPage };
    using PageCallback = std::function<void(PageView*, EventType)>;

    static PageView* create();
    bool init() override;

    void addPage(Node* page);
    void insertPage(Node* page, std::size_t index);
    void removePage(Node* page);
    void removePageAtIndex(std::size_t index);
    void removeAllPages();
    const std::vector<Node*>& pages() const { return pages_; }
    std::size_t currentPageIndex() const { return current_; }
    // Jumps without animation.
    void setCurrentPageIndex(std::size_t index);
    void scrollToPage(std::size_t index, float seconds = 0.3f);
    void addPageEventListener(PageCallback callback) { pageCallback_ = std::move(callback); }
    void setContentSize(Size size) override;

protected:
    void layoutPages();
    void onDragEnded(Vec2 releaseVelocity) override;
    void onScrolled() override;

    std::vector<Node*> pages_;
    std::size_t current_ = 0;
    PageCallback pageCallback_;
};

}  // namespace engine
