/*
 * Runs the desktop store over HTTP: products, purchases and restores are requests to one service,
 * and results reach the single registered listener. A purchase passes from the confirmation sheet
 * to buy(), which fetches the receipt. All of it shares one PluginState, and each pending callback
 * carries the session number it started with, so work begun before a reset() is dropped when it
 * returns.
 */
#include "platform/StorePlugin.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <utility>

#include "engine/core/JsonReader.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"
#include "platform/DesktopSheets.h"
#include "platform/PlatformHttp.h"

namespace {

constexpr std::string_view kServiceUrlKey = "storeServiceUrl";
// 262144 bytes; a longer reply is refused before parsing and handled like an unreadable one.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

struct PluginState {
    std::string serviceUrl;
    StorePluginListener* listener = nullptr;
    std::vector<StoreProduct> products;
    StorePlugin::ConfirmPresenter presenter;
    bool busy = false;  // one purchase or restore at a time, as a store sheet is modal
    // Raised by reset(). A callback whose captured number differs must return before it touches
    // any state.
    int session = 0;
};

// The object is never deleted, so a listener destroyed during program exit can still unregister
// itself.
PluginState& state() {
    static PluginState* plugin = new PluginState();
    return *plugin;
}

StorePluginListener* listener() {
    return state().listener;
}

bool readObject(const engine::HttpResponse& reply, rapidjson::Document* document) {
    if (reply.body.size() > kMaxReplyBytes) return false;
    return engine::json::parse(*document, reply.body) && document->IsObject();
}

// A missing member, one that is not a string, or a value that is no object gives "", so callers
// need to test only for empty.
std::string text(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject() || !object.HasMember(name) || !object[name].IsString()) return "";
    return object[name].GetString();
}

// Why a store request failed, for the failure callback: the service's own message when it sent
// one, else the transfer's error.
std::string failureText(const engine::HttpResponse& reply) {
    rapidjson::Document document;
    if (readObject(reply, &document)) {
        const std::string message = text(document, "message");
        if (!message.empty()) return message;
    }
    return reply.errorText.empty() ? "the store cannot be reached" : reply.errorText;
}

// An id missing from the last product list still yields a product with name and id filled in, so a
// purchase can go ahead, or a failure name its product, before any refresh has succeeded.
StoreProduct productFor(const std::string& productId) {
    for (const auto& product : state().products)
        if (product.name == productId) return product;
    StoreProduct unknown;
    unknown.name = productId;
    unknown.id = productId;
    return unknown;
}

// Runs after the player said yes, with busy still set by purchase(); the reply clears it.
void buy(StoreProduct product) {
    const int session = state().session;
    auto request = engine::HttpRequest::post(
        state().serviceUrl + "purchase",
        PlatformHttp::formText(
            {{"product_id", product.name}, {"account", StorePlugin::getStoreAccount()}}));
    request.header("Content-Type", "application/x-www-form-urlencoded");
    engine::HttpClient::shared().send(
        std::move(request), [session, product](engine::HttpResponse reply) mutable {
            // Checked before busy is cleared: after a reset() that flag may belong to a newer
            // purchase.
            if (session != state().session) return;
            // Cleared before the listener is called, so the listener may start the next purchase
            // from inside its callback.
            state().busy = false;
            rapidjson::Document document;
            // A completed transfer without a receipt is a failure too; onSuccess never reports a
            // product with an empty one.
            if (!reply.succeeded || !readObject(reply, &document) ||
                text(document, "receipt").empty()) {
                // The listener is looked up when the reply arrives, not when the request is sent,
                // so one that unregistered meanwhile is simply not called.
                if (auto* l = listener()) l->onFailure(product, failureText(reply));
                return;
            }
            product.receiptCipheredPayload = text(document, "receipt");
            product.transactionID = text(document, "transaction_id");
            if (auto* l = listener()) l->onSuccess(product);
        });
}

}  // namespace

StorePluginListener::~StorePluginListener() {
    StorePlugin::removeListener(this);
}

void StorePlugin::init() {
    setServiceUrl(PlatformHttp::serviceUrl(kServiceUrlKey, "store/"));
    // The desktop store needs no connection to start; its products follow with the refresh.
    const int session = state().session;
    engine::MainThreadQueue::shared().post([session] {
        if (session != state().session) return;
        if (auto* l = listener()) l->onInitialized(true);
    });
    refresh();
}

void StorePlugin::setServiceUrl(std::string url) {
    if (!url.empty() && url.back() != '/') url += '/';
    state().serviceUrl = std::move(url);
}

const std::string& StorePlugin::getServiceUrl() {
    return state().serviceUrl;
}

void StorePlugin::setListener(StorePluginListener* listener) {
    state().listener = listener;
}

StorePluginListener* StorePlugin::getListener() {
    return state().listener;
}

void StorePlugin::removeListener(StorePluginListener* listener) {
    // The comparison matters when listeners are replaced: if B was set after A, destroying A must
    // leave B registered.
    if (state().listener == listener) state().listener = nullptr;
}

void StorePlugin::refresh() {
    // The address is empty before init() and after reset(); it is then read from the settings on
    // first use, here as in purchase() and restore().
    if (state().serviceUrl.empty())
        setServiceUrl(PlatformHttp::serviceUrl(kServiceUrlKey, "store/"));
    const int session = state().session;
    engine::HttpClient::shared().send(
        engine::HttpRequest::get(state().serviceUrl + "products"),
        [session](engine::HttpResponse reply) {
            if (session != state().session) return;
            rapidjson::Document document;
            if (!reply.succeeded || !readObject(reply, &document) ||
                !document.HasMember("products") || !document["products"].IsArray()) {
                if (auto* l = listener()) l->onProductRequestFailure(failureText(reply));
                return;
            }
            std::vector<StoreProduct> products;
            for (const auto& entry : document["products"].GetArray()) {
                StoreProduct product;
                product.name = text(entry, "product_id");
                // This also skips entries that are not objects, for which text() gives "".
                // HasMember below needs an object, so this test must stay ahead of it.
                if (product.name.empty()) continue;
                product.id = product.name;
                product.title = text(entry, "title");
                product.description = text(entry, "description");
                product.price = text(entry, "price");
                product.currencyCode = text(entry, "currency");
                if (entry.HasMember("price_value") && entry["price_value"].IsNumber())
                    product.priceValue = entry["price_value"].GetDouble();
                products.push_back(std::move(product));
            }
            // Stored before the callback, so getProducts() called from the listener already
            // returns the new list. A failed refresh returns earlier and keeps the previous one.
            state().products = products;
            if (auto* l = listener()) l->onProductRequestSuccess(products);
        });
}

std::vector<StoreProduct> StorePlugin::getProducts() {
    return state().products;
}

void StorePlugin::purchase(const std::string& productId) {
    if (state().serviceUrl.empty())
        setServiceUrl(PlatformHttp::serviceUrl(kServiceUrlKey, "store/"));
    StoreProduct product = productFor(productId);
    // The refused call must leave busy alone, since the flag belongs to the purchase still
    // running.
    if (state().busy) {
        if (auto* l = listener()) l->onFailure(product, "another purchase is in progress");
        return;
    }
    state().busy = true;
    const int session = state().session;
    // Whoever shows the sheet calls this with the player's choice. A no ends the purchase and
    // clears busy; a yes keeps it set until the service has replied. If no answer comes, busy
    // stays set until reset().
    auto answer = [session, product](bool bought) {
        if (session != state().session) return;
        if (!bought) {
            state().busy = false;
            if (auto* l = listener()) l->onCanceled(product);
            return;
        }
        buy(product);
    };
    if (state().presenter) {
        state().presenter(product, answer);
    } else {
        DesktopSheets::showStoreSheet(product, answer);
    }
}

void StorePlugin::restore() {
    if (state().serviceUrl.empty())
        setServiceUrl(PlatformHttp::serviceUrl(kServiceUrlKey, "store/"));
    const int session = state().session;
    auto request = engine::HttpRequest::post(
        state().serviceUrl + "restore", PlatformHttp::formText({{"account", getStoreAccount()}}));
    request.header("Content-Type", "application/x-www-form-urlencoded");
    engine::HttpClient::shared().send(std::move(request), [session](engine::HttpResponse reply) {
        if (session != state().session) return;
        rapidjson::Document document;
        if (!reply.succeeded || !readObject(reply, &document) || !document.HasMember("purchases") ||
            !document["purchases"].IsArray()) {
            if (auto* l = listener()) l->onRestoreComplete(false, failureText(reply));
            return;
        }
        for (const auto& entry : document["purchases"].GetArray()) {
            StoreProduct product = productFor(text(entry, "product_id"));
            product.receiptCipheredPayload = text(entry, "receipt");
            product.transactionID = text(entry, "transaction_id");
            // An entry without a product id comes back from productFor() with an empty name. It is
            // skipped, as is one without a receipt, and the rest are still reported.
            if (product.name.empty() || product.receiptCipheredPayload.empty()) continue;
            if (auto* l = listener()) l->onRestored(product);
        }
        // Comes after the last onRestored, and also reports success when the list was empty.
        if (auto* l = listener()) l->onRestoreComplete(true, "");
    });
}

std::string StorePlugin::getStoreAccount() {
    auto& files = engine::FileUtils::shared();
    const std::string directory = files.writablePath() + "store";
    const std::string path = directory + "/account";
    // Only a saved id of exactly 32 characters is accepted; a file of another length is replaced
    // by a new id.
    if (auto saved = files.tryReadText(path); saved && saved->size() == 32) return *saved;
    char id[33];
    // Four pieces of eight hex digits fill offsets 0, 8, 16 and 24. Each terminator is overwritten
    // by the next piece, and the last lands at index 32, the final byte of the array.
    for (int i = 0; i < 4; ++i)
        std::snprintf(id + i * 8, 9, "%08x", static_cast<unsigned>(engine::Random::deviceSeed()));
    files.createDirectory(directory);
    if (!files.writeText(path, id)) engine::Log::warning("the store account cannot be kept");
    return id;
}

void StorePlugin::setConfirmationPresenter(ConfirmPresenter presenter) {
    state().presenter = std::move(presenter);
}

void StorePlugin::reset() {
    // Disowns requests and sheets still pending, so their late answers cannot reach the fresh
    // state.
    ++state().session;
    state().busy = false;
    state().listener = nullptr;
    state().presenter = nullptr;
    state().products.clear();
    state().serviceUrl.clear();
}
