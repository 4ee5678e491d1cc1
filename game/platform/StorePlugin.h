// The desktop store plug-in: the store's own confirmation sheet in the game window, and receipts
// from the local server's store service, which signs them with a key only the server holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A store product as the plug-in reports it; a bought or restored product carries its receipt.
struct StoreProduct {
    std::string name;  // the store's product id
    std::string id;
    std::string title;
    std::string description;
    std::string price;  // as the store shows it, currency included
    std::string currencyCode;
    double priceValue = 0;
    // The signed receipt as the store hands it over (a text), and the transaction it records.
    std::string receiptCipheredPayload;
    std::string transactionID;
};

// What the plug-in calls back. The desktop plug-in calls on the main thread, but listeners must
// not count on it: on a phone the store answers on its own threads.
class StorePluginListener {
public:
    // A listener that goes away unregisters itself, so the plug-in never calls a dead one.
    virtual ~StorePluginListener();

    virtual void onInitialized(bool ok) = 0;
    virtual void onSuccess(const StoreProduct& product) = 0;
    virtual void onFailure(const StoreProduct& product, const std::string& message) = 0;
    virtual void onCanceled(const StoreProduct& product) = 0;
    virtual void onRestored(const StoreProduct& product) = 0;
    virtual void onProductRequestSuccess(const std::vector<StoreProduct>& products) = 0;
    virtual void onProductRequestFailure(const std::string& message) = 0;
    virtual void onRestoreComplete(bool ok, const std::string& message) = 0;
};

// Main thread only.
class StorePlugin {
public:
    // Reads the store service address from the deployment settings ("storeServiceUrl", else the
    // backend address followed by "store/"), then refreshes the products; onInitialized follows.
    static void init();
    static void setServiceUrl(std::string url);
    static const std::string& getServiceUrl();

    static void setListener(StorePluginListener* listener);
    static StorePluginListener* getListener();
    // Clears the listener if it is this one.
    static void removeListener(StorePluginListener* listener);

    // Asks the service for the product list (onProductRequestSuccess / Failure).
    static void refresh();
    // The products of the last refresh.
    static std::vector<StoreProduct> getProducts();

    // Shows the confirmation sheet; buying asks the service for a signed receipt (onSuccess),
    // cancelling reports onCanceled, a product the store does not sell or a failed transfer
    // onFailure.
    static void purchase(const std::string& productId);
    // Replays the store account's purchases of products sold once (onRestored for each, then
    // onRestoreComplete).
    static void restore();

    // The store account of this installation (a random id kept in the writable directory), so
    // a restore finds what this player bought.
    static std::string getStoreAccount();

    // How the player answers the sheet. The default is the sheet in the running scene; tests may
    // answer on the player's behalf.
    using ConfirmAnswer = std::function<void(bool buy)>;
    using ConfirmPresenter = std::function<void(const StoreProduct& product, ConfirmAnswer answer)>;
    static void setConfirmationPresenter(ConfirmPresenter presenter);

    // Back to a fresh state (tests).
    static void reset();
};
