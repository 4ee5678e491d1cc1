#include "online/PurchaseEventHandler.h"

#include <functional>

#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/Log.h"
#include "engine/io/Value.h"
#include "online/PurchaseEventConst.h"
#include "online/PurchaseWaitManager.h"

namespace {

// The store may answer on any thread; game state is only touched on the main thread, in a later
// frame.
void onMainThread(std::function<void()> work) {
    engine::MainThreadQueue::shared().post(std::move(work));
}

void post(const std::string& name) {
    engine::Director::shared().eventDispatcher().dispatchCustomEvent(name);
}

void post(const std::string& name, const StoreProduct& product) {
    engine::ValueVector values{engine::Value(product.name),
                               engine::Value(product.receiptCipheredPayload)};
    engine::Director::shared().eventDispatcher().dispatchCustomEvent(name, values);
}

}  // namespace

void PurchaseEventHandler::onInitialized(bool /*ok*/) {}

void PurchaseEventHandler::onProductRequestSuccess(const std::vector<StoreProduct>& /*products*/) {}

void PurchaseEventHandler::onProductRequestFailure(const std::string& /*message*/) {}

void PurchaseEventHandler::onSuccess(const StoreProduct& product) {
    onMainThread([product] {
        // Kept before anyone hears of it: from here on the purchase survives whatever happens.
        PurchaseWaitManager::addItem(product.name, product.receiptCipheredPayload);
        post(PurchaseEventConst::Complated, product);
    });
}

void PurchaseEventHandler::onRestored(const StoreProduct& product) {
    onMainThread([product] { post(PurchaseEventConst::Restored, product); });
}

void PurchaseEventHandler::onFailure(const StoreProduct& product, const std::string& message) {
    engine::Log::warning("store purchase of %s failed: %s", product.name.c_str(), message.c_str());
    onMainThread([] { post(PurchaseEventConst::Failed); });
}

void PurchaseEventHandler::onCanceled(const StoreProduct& /*product*/) {
    onMainThread([] { post(PurchaseEventConst::Canceled); });
}

void PurchaseEventHandler::onRestoreComplete(bool /*ok*/, const std::string& /*message*/) {
    onMainThread([] { post(PurchaseEventConst::RestoreComplated); });
}
