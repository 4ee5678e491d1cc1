// Turns the store plug-in's callbacks into the game's store events (PurchaseEventConst), on the
// main thread, and keeps every completed purchase in the wait list until the backend confirms it.
#pragma once

#include <string>
#include <vector>

#include "platform/StorePlugin.h"

// GameApp creates one at launch and hands it to the store plug-in (StorePlugin::setListener).
class PurchaseEventHandler : public StorePluginListener {
public:
    void onInitialized(bool ok) override;
    void onProductRequestSuccess(const std::vector<StoreProduct>& products) override;
    void onProductRequestFailure(const std::string& message) override;
    void onSuccess(const StoreProduct& product) override;
    void onRestored(const StoreProduct& product) override;
    void onFailure(const StoreProduct& product, const std::string& message) override;
    void onCanceled(const StoreProduct& product) override;
    void onRestoreComplete(bool ok, const std::string& message) override;
};
