/*
 * Scrolls an inner panel inside a clipped view, and builds a list and a pager on top of it.
 * Touches reach interceptTouch, which runs beginDrag, dragTo and endDrag; dragTo moves the panel
 * through moveInner, and endDrag hands the release speed to the virtual onDragEnded. From there
 * update carries the motion on, either as a timed auto scroll or as decaying velocity, with the
 * auto scroll taking precedence. Positions are those of the inner panel's lower-left corner, so
 * the lowest y shows the top of the content. ListView and PageView arrange their children again
 * after each change to them.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"

namespace engine {

namespace {

bool scrollsVertically(ScrollView::Direction direction) {
    return direction == ScrollView::Direction::Vertical || direction == ScrollView::Direction::Both;
}

bool scrollsHorizontally(ScrollView::Direction direction) {
    return direction == ScrollView::Direction::Horizontal ||
           direction == ScrollView::Direction::Both;
}

// Moves the node so its bounding box's lower-left corner lands on the point.
void placeBoundingBox(Node* node, Vec2 lowerLeft) {
    const Rect box = node->boundingBox();
    // Shifting by the box's own offset works whatever the node's anchor or scale.
    node->setPosition(node->position() + (lowerLeft - box.origin));
}

}  // namespace

// --- ScrollView ------------------------------------------------------------------------------

ScrollView* ScrollView::create() {
    return createRef<ScrollView>();
}

bool ScrollView::init() {
    if (!Panel::init()) return false;
    setClippingEnabled(true);
    setTouchEnabled(true);
    inner_ = Panel::create();
    addChild(inner_);
    // update drives both auto scroll and inertia, so neither would move without this.
    scheduleUpdate();
    return true;
}

void ScrollView::setContentSize(Size size) {
    Panel::setContentSize(size);
    // The inner panel does not exist until init has made it, so a size set earlier only reaches
    // the view itself.
    if (!inner_) return;
    const Size inner = inner_->contentSize();
    setInnerContainerSize(
        Size(std::max(inner.width, size.width), std::max(inner.height, size.height)));
}

void ScrollView::setInnerContainerSize(Size size) {
    const Size view = contentSize();
    size = Size(std::max(size.width, view.width), std::max(size.height, view.height));
    const Size old = inner_->contentSize();
    const Vec2 position = inner_->position();
    // Keep what is shown at the top where it is when the content grows or shrinks.
    const float fromTop = view.height - (position.y + old.height);
    inner_->setContentSize(size);
    inner_->setPosition(clamp({position.x, view.height - size.height - fromTop}));
}

void ScrollView::setInnerContainerPosition(Vec2 position) {
    // Takes the position as it is, without clamping, because auto scrolls that bounce back start
    // outside the range. Callers that need a valid position clamp it first.
    inner_->setPosition(position);
    onScrolled();
}

Vec2 ScrollView::minPosition() const {
    const Size view = contentSize();
    const Size inner = inner_->contentSize();
    // A view 200 high over content 500 high gives a lowest y of -300, where the content's top
    // meets the view's top. Content smaller than the view gives 0, which keeps the lower bound
    // from exceeding the upper one, as std::clamp requires.
    return {scrollsHorizontally(direction_) ? std::min(0.0f, view.width - inner.width) : 0.0f,
            std::min(0.0f, view.height - inner.height)};
}

Vec2 ScrollView::maxPosition() const {
    const Size view = contentSize();
    const Size inner = inner_->contentSize();
    // A view that does not scroll vertically shows the top of its content.
    return {0.0f,
            scrollsVertically(direction_) ? 0.0f : std::min(0.0f, view.height - inner.height)};
}

Vec2 ScrollView::clamp(Vec2 position) const {
    const Vec2 low = minPosition(), high = maxPosition();
    return {std::clamp(position.x, low.x, high.x), std::clamp(position.y, low.y, high.y)};
}

void ScrollView::notify(EventType type) {
    if (scrollCallback_) scrollCallback_(this, type);
}

void ScrollView::moveInner(Vec2 delta) {
    if (!scrollsHorizontally(direction_)) delta.x = 0;
    if (!scrollsVertically(direction_)) delta.y = 0;
    if (delta.nearlyEquals({})) return;
    Vec2 target = inner_->position() + delta;
    // The clamped position serves as a test for overshoot on each axis. With a lowest y of -300, a
    // move of -20 from -295 would reach -315, so with bounce on it is halved and ends at -305;
    // with bounce off it stops at -300.
    const Vec2 clamped = clamp(target);
    if (!bounce_) {
        target = clamped;
    } else {
        // Past an end the content follows the finger at half speed, like a rubber band.
        if (target.x != clamped.x) target.x = inner_->position().x + delta.x * 0.5f;
        if (target.y != clamped.y) target.y = inner_->position().y + delta.y * 0.5f;
    }
    const Vec2 low = minPosition(), high = maxPosition();
    inner_->setPosition(target);
    notify(EventType::Scrolling);
    if (scrollsVertically(direction_)) {
        // Moving down to the lowest y reveals the top. The delta test reports an end only for
        // moves towards it, and the event repeats with each further move that way.
        if (target.y <= low.y && delta.y < 0) notify(EventType::ScrollToTop);
        if (target.y >= high.y && delta.y > 0) notify(EventType::ScrollToBottom);
    }
    if (scrollsHorizontally(direction_)) {
        if (target.x >= high.x && delta.x > 0) notify(EventType::ScrollToLeft);
        if (target.x <= low.x && delta.x < 0) notify(EventType::ScrollToRight);
    }
    onScrolled();
}

void ScrollView::jumpToTop() {
    setInnerContainerPosition({inner_->position().x, minPosition().y});
}
void ScrollView::jumpToBottom() {
    setInnerContainerPosition({inner_->position().x, maxPosition().y});
}
void ScrollView::jumpToLeft() {
    setInnerContainerPosition({maxPosition().x, inner_->position().y});
}
void ScrollView::jumpToRight() {
    setInnerContainerPosition({minPosition().x, inner_->position().y});
}

void ScrollView::jumpToPercentVertical(float percent) {
    const float low = minPosition().y, high = maxPosition().y;
    // 0 percent is the top, which is the low end of y: with a range of -300 to 0, 25 percent gives
    // -225.
    setInnerContainerPosition(
        {inner_->position().x, low + (high - low) * std::clamp(percent, 0.0f, 100.0f) / 100});
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    const float low = minPosition().x, high = maxPosition().x;
    // Here 0 percent is the left, the high end of x, so the range is walked downwards: from 0 to
    // -400, 25 percent gives -100.
    setInnerContainerPosition(
        {high - (high - low) * std::clamp(percent, 0.0f, 100.0f) / 100, inner_->position().y});
}

void ScrollView::startAutoScroll(Vec2 target, float seconds) {
    // Leftover inertia is dropped so that it cannot resume when the auto scroll finishes.
    velocity_ = {};
    // A zero duration must not reach update, which divides by it. The jump sends neither Scrolling
    // nor ScrollingEnded.
    if (seconds <= 0) {
        setInnerContainerPosition(target);
        autoScrolling_ = false;
        return;
    }
    autoScrolling_ = true;
    autoFrom_ = inner_->position();
    autoTo_ = target;
    autoElapsed_ = 0;
    autoDuration_ = seconds;
}

void ScrollView::scrollToTop(float seconds) {
    startAutoScroll({inner_->position().x, minPosition().y}, seconds);
}

void ScrollView::scrollToBottom(float seconds) {
    startAutoScroll({inner_->position().x, maxPosition().y}, seconds);
}

void ScrollView::scrollToPercentVertical(float percent, float seconds) {
    const float low = minPosition().y, high = maxPosition().y;
    startAutoScroll(
        {inner_->position().x, low + (high - low) * std::clamp(percent, 0.0f, 100.0f) / 100},
        seconds);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds) {
    const float low = minPosition().x, high = maxPosition().x;
    startAutoScroll(
        {high - (high - low) * std::clamp(percent, 0.0f, 100.0f) / 100, inner_->position().y},
        seconds);
}

void ScrollView::stopAutoScroll() {
    autoScrolling_ = false;
    velocity_ = {};
}

void ScrollView::beginDrag(const Touch& touch) {
    tracking_ = true;
    dragging_ = false;
    dragTouch_ = touch.id();
    // Three points are kept apart: the start for the drag threshold, the last point for moving the
    // content, and the sample point for measuring speed.
    dragStart_ = touch.location();
    lastPoint_ = touch.location();
    samplePoint_ = touch.location();
    sampleTime_ = Director::shared().totalTime();
    recentVelocity_ = {};
    // Touching the view catches content that is still moving.
    stopAutoScroll();
}

void ScrollView::dragTo(const Touch& touch) {
    if (!tracking_ || touch.id() != dragTouch_) return;
    const Vec2 point = touch.location();
    if (!dragging_) {
        // Only travel along a scrolling axis counts, so a sideways swipe over a vertical view does
        // not start a drag.
        Vec2 travel = point - dragStart_;
        if (!scrollsHorizontally(direction_)) travel.x = 0;
        if (!scrollsVertically(direction_)) travel.y = 0;
        if (travel.length() < kDragThreshold) return;
        dragging_ = true;
    }
    // lastPoint_ stays at the start until the threshold is passed, so the first delta includes
    // that travel and the content catches up with the finger.
    const Vec2 delta = point - lastPoint_;
    lastPoint_ = point;
    // Speed is measured over game time; moves within one frame add up to one sample.
    const double now = Director::shared().totalTime();
    // Skipping moves at an unchanged time avoids dividing by zero; the next sample covers their
    // distance. Each sample then counts for half: two samples of 800 after a start from rest give
    // 400, then 600.
    if (now > sampleTime_) {
        const Vec2 sampled = (point - samplePoint_) / static_cast<float>(now - sampleTime_);
        recentVelocity_ = recentVelocity_ * 0.5f + sampled * 0.5f;
        samplePoint_ = point;
        sampleTime_ = now;
    }
    moveInner(delta);
}

void ScrollView::endDrag() {
    if (!tracking_) return;
    const bool wasDragging = dragging_;
    tracking_ = false;
    dragging_ = false;
    dragTouch_ = -1;
    // A finger that rested before letting go does not flick.
    const bool rested = Director::shared().totalTime() - sampleTime_ > 0.1;
    // Called after a plain tap as well, with zero speed. beginDrag may have stopped a bounce
    // halfway, and this is what sends the content back inside.
    onDragEnded(wasDragging && !rested ? recentVelocity_ : Vec2());
}

void ScrollView::onDragEnded(Vec2 releaseVelocity) {
    const Vec2 position = inner_->position();
    const Vec2 inside = clamp(position);
    // Content left past an end returns over 0.3 seconds and the release speed is discarded. The
    // half-unit tolerance keeps rounding from starting a needless scroll.
    if (!inside.nearlyEquals(position, 0.5f)) {
        startAutoScroll(inside, 0.3f);
        return;
    }
    if (inertia_) velocity_ = releaseVelocity;
    // Too slow to glide, or inertia is off, in which case the velocity is still zero from
    // beginDrag. Otherwise update sends ScrollingEnded once the glide dies down.
    if (velocity_.length() < 50) {
        velocity_ = {};
        notify(EventType::ScrollingEnded);
    }
}

void ScrollView::interceptTouch(TouchPhase phase, const Touch& touch, Widget*) {
    switch (phase) {
        case TouchPhase::Began:
            beginDrag(touch);
            break;
        case TouchPhase::Moved:
            dragTo(touch);
            break;
        case TouchPhase::Ended:
        // A cancelled touch ends the drag like a lifted finger, so content past an end still
        // returns.
        case TouchPhase::Cancelled:
            endDrag();
            break;
    }
}

bool ScrollView::onTouchBegan(const Touch& touch) {
    // If the widget refuses the touch, no drag is begun for it.
    if (!Widget::onTouchBegan(touch)) return false;
    interceptTouch(TouchPhase::Began, touch, this);
    return true;
}

void ScrollView::onTouchMoved(const Touch& touch) {
    Widget::onTouchMoved(touch);
    interceptTouch(TouchPhase::Moved, touch, this);
}

void ScrollView::onTouchEnded(const Touch& touch) {
    Widget::onTouchEnded(touch);
    interceptTouch(TouchPhase::Ended, touch, this);
}

void ScrollView::onTouchCancelled(const Touch& touch) {
    Widget::onTouchCancelled(touch);
    interceptTouch(TouchPhase::Cancelled, touch, this);
}

void ScrollView::update(float dt) {
    if (autoScrolling_) {
        autoElapsed_ += dt;
        const float progress = std::min(1.0f, autoElapsed_ / autoDuration_);
        // Eases out: fast at first, settling softly.
        const float eased = 1 - (1 - progress) * (1 - progress);
        setInnerContainerPosition(Vec2::lerp(autoFrom_, autoTo_, eased));
        notify(EventType::Scrolling);
        if (progress >= 1) {
            // Cleared before the callback runs, so a callback that starts another scroll is not
            // undone.
            autoScrolling_ = false;
            notify(EventType::ScrollingEnded);
        }
        return;
    }
    if (dragging_ || velocity_.nearlyEquals({})) return;
    const Vec2 before = inner_->position();
    moveInner(velocity_ * dt);
    // Raising to the power dt makes the decay independent of frame rate: a speed of 1000 is 50
    // after one second, however many steps it took.
    velocity_ *= std::pow(0.05f, dt);  // loses 95% of its speed per second
    const Vec2 position = inner_->position();
    const Vec2 inside = clamp(position);
    if (!inside.nearlyEquals(position, 0.5f)) {
        // Ran past an end: bounce back (or stop there without bounce).
        if (bounce_) {
            startAutoScroll(inside, 0.3f);
        } else {
            setInnerContainerPosition(inside);
            velocity_ = {};
        }
        return;
    }
    // The unchanged position catches content held at an end without bounce, and velocity that
    // points only along an axis that does not scroll.
    if (velocity_.length() < 10 || before.nearlyEquals(position, 0.01f)) {
        velocity_ = {};
        notify(EventType::ScrollingEnded);
    }
}

// --- ListView --------------------------------------------------------------------------------

ListView* ListView::create() {
    return createRef<ListView>();
}

bool ListView::init() {
    return ScrollView::init();
}

void ListView::pushBackCustomItem(Node* item) {
    insertCustomItem(item, items_.size());
}

void ListView::insertCustomItem(Node* item, std::size_t index) {
    if (!item) return;
    // An index past the end appends. items_ holds the order used for layout, so it must stay in
    // step with the children of inner_.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<long>(index), item);
    inner_->addChild(item);
    doLayout();
}

void ListView::removeItem(std::size_t index) {
    if (index >= items_.size()) return;
    Node* item = items_[index];
    // The item leaves items_ before the layout runs, since doLayout reads the box of each entry.
    // The pointer is not used after removeChild, which may drop the last reference.
    items_.erase(items_.begin() + static_cast<long>(index));
    inner_->removeChild(item);
    doLayout();
}

void ListView::removeLastItem() {
    if (!items_.empty()) removeItem(items_.size() - 1);
}

void ListView::removeAllItems() {
    for (Node* item : items_) inner_->removeChild(item);
    items_.clear();
    doLayout();
}

long ListView::index(const Node* item) const {
    auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<long>(found - items_.begin());
}

void ListView::setItemsMargin(float margin) {
    margin_ = margin;
    doLayout();
}

void ListView::setGravity(Gravity gravity) {
    gravity_ = gravity;
    doLayout();
}

void ListView::setContentSize(Size size) {
    ScrollView::setContentSize(size);
    // The base call only ensures that the inner panel covers the view; the layout then fits it to
    // the items and places them again.
    if (inner_) doLayout();
}

void ListView::jumpToItem(std::size_t index, Vec2 positionRatioInView, Vec2 itemAnchor) {
    // Items may have changed size since the last layout, and their boxes are read below.
    doLayout();
    const Node* target = item(index);
    if (!target) return;
    const Rect box = target->boundingBox();
    const Vec2 itemPoint(box.origin.x + itemAnchor.x * box.size.width,
                         box.origin.y + itemAnchor.y * box.size.height);
    const Size view = contentSize();
    const Vec2 viewPoint(positionRatioInView.x * view.width, positionRatioInView.y * view.height);
    Vec2 position = inner_->position();
    // Solves for the panel position that brings the item's point onto the view's point. An item 40
    // high at y 300, centred in a view 200 high, gives 100 - 320 = -220, which is clamped at the
    // end.
    if (scrollsHorizontally(direction_)) position.x = viewPoint.x - itemPoint.x;
    if (scrollsVertically(direction_)) position.y = viewPoint.y - itemPoint.y;
    // A running auto scroll would overwrite the new position at the next update.
    stopAutoScroll();
    velocity_ = {};
    setInnerContainerPosition(clamp(position));
}

void ListView::doLayout() {
    const Size view = contentSize();
    // Any direction other than Horizontal, Both included, is stacked vertically.
    const bool horizontal = direction_ == Direction::Horizontal;
    float total = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Rect box = items_[i]->boundingBox();
        total += horizontal ? box.size.width : box.size.height;
        if (i > 0) total += margin_;
    }
    const Size inner = horizontal ? Size(std::max(total, view.width), view.height)
                                  : Size(view.width, std::max(total, view.height));
    // The size comes before the placing because vertical items hang from its top edge. Being at
    // least as large as the view, it keeps a short list at the top instead of the bottom.
    setInnerContainerSize(inner);
    float cursor = horizontal ? 0 : inner.height;
    for (Node* item : items_) {
        const Rect box = item->boundingBox();
        if (horizontal) {
            float y = (inner.height - box.size.height) / 2;
            if (gravity_ == Gravity::Top) y = inner.height - box.size.height;
            if (gravity_ == Gravity::Bottom) y = 0;
            placeBoundingBox(item, {cursor, y});
            cursor += box.size.width + margin_;
        } else {
            float x = (inner.width - box.size.width) / 2;
            if (gravity_ == Gravity::Left) x = 0;
            if (gravity_ == Gravity::Right) x = inner.width - box.size.width;
            // The cursor marks the top of the free space, so the height is taken off before
            // placing. In a panel 200 high with margin 10, items 40 and 60 high land at y 160 and
            // 90.
            cursor -= box.size.height;
            placeBoundingBox(item, {x, cursor});
            cursor -= margin_;
        }
    }
}

// --- PageView --------------------------------------------------------------------------------

PageView* PageView::create() {
    return createRef<PageView>();
}

bool PageView::init() {
    if (!ScrollView::init()) return false;
    setDirection(Direction::Horizontal);
    // A release settles on a page through scrollToPage, so free gliding is not wanted.
    setInertiaScrollEnabled(false);
    return true;
}

void PageView::addPage(Node* page) {
    insertPage(page, pages_.size());
}

void PageView::insertPage(Node* page, std::size_t index) {
    if (!page) return;
    index = std::min(index, pages_.size());
    pages_.insert(pages_.begin() + static_cast<long>(index), page);
    inner_->addChild(page);
    layoutPages();
}

void PageView::removePage(Node* page) {
    auto found = std::find(pages_.begin(), pages_.end(), page);
    if (found != pages_.end()) removePageAtIndex(static_cast<std::size_t>(found - pages_.begin()));
}

void PageView::removePageAtIndex(std::size_t index) {
    if (index >= pages_.size()) return;
    Node* page = pages_[index];
    pages_.erase(pages_.begin() + static_cast<long>(index));
    inner_->removeChild(page);
    // Removing the last of three pages while it is shown moves current_ from 2 to 1. Testing
    // current_ > 0 keeps the subtraction from wrapping when no pages remain.
    if (current_ >= pages_.size() && current_ > 0) current_ = pages_.size() - 1;
    layoutPages();
}

void PageView::removeAllPages() {
    for (Node* page : pages_) inner_->removeChild(page);
    pages_.clear();
    current_ = 0;
    layoutPages();
}

void PageView::setContentSize(Size size) {
    ScrollView::setContentSize(size);
    if (inner_) layoutPages();
}

void PageView::layoutPages() {
    const Size view = contentSize();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        pages_[i]->setContentSize(view);
        placeBoundingBox(pages_[i], {view.width * static_cast<float>(i), 0});
    }
    setInnerContainerSize(Size(
        view.width * static_cast<float>(std::max<std::size_t>(1, pages_.size())), view.height));
    // Set last, because setInnerContainerSize moves the panel by its own rule. With pages 320
    // wide, page 2 sits at x -640.
    inner_->setPosition({-view.width * static_cast<float>(current_), 0});
}

void PageView::setCurrentPageIndex(std::size_t index) {
    if (pages_.empty()) return;
    index = std::min(index, pages_.size() - 1);
    stopAutoScroll();
    // Compared before current_ is overwritten, so the callback runs only on a real change.
    const bool changed = index != current_;
    current_ = index;
    inner_->setPosition({-contentSize().width * static_cast<float>(current_), 0});
    if (changed && pageCallback_) pageCallback_(this, EventType::TurningPage);
}

void PageView::scrollToPage(std::size_t index, float seconds) {
    if (pages_.empty()) return;
    index = std::min(index, pages_.size() - 1);
    const bool changed = index != current_;
    // current_ changes as the scroll starts, so the callback already sees the new index while the
    // page is still sliding in.
    current_ = index;
    startAutoScroll({-contentSize().width * static_cast<float>(current_), 0}, seconds);
    if (changed && pageCallback_) pageCallback_(this, EventType::TurningPage);
}

void PageView::onDragEnded(Vec2 releaseVelocity) {
    if (pages_.empty()) return;
    const float width = contentSize().width;
    // How far the content has moved left from the current page's resting place. With width 320,
    // page 1 and the panel at -380, it is 60, over the 48 needed to turn. A leftward flick has
    // negative velocity, hence the opposite signs below.
    const float shift = -inner_->position().x - width * static_cast<float>(current_);
    std::size_t target = current_;
    // A long enough drag or a quick flick turns the page.
    if ((shift > width * 0.15f || releaseVelocity.x < -400) && current_ + 1 < pages_.size()) {
        target = current_ + 1;
    } else if ((shift < -width * 0.15f || releaseVelocity.x > 400) && current_ > 0) {
        target = current_ - 1;
    }
    // Also runs when the target is the current page, which slides a short drag back into place
    // without a callback.
    scrollToPage(target, 0.3f);
}

void PageView::onScrolled() {}

}  // namespace engine
