/*
 * Keeps the wait list purely on disk: each operation reads the whole file, works on the copy in
 * memory and, if it changes something, writes the whole list back. Nothing is cached between
 * calls, so two overlapping read-and-write sequences would lose one change. The receipt is what
 * identifies an entry; the product id is just carried along.
 */
#include "online/PurchaseWaitManager.h"

#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/io/Value.h"

namespace {

constexpr const char* kItemId = "item_id";
constexpr const char* kReceipt = "receipt";

std::string filePath(bool create) {
    return PurchaseWaitManager::getSaveFilePath(PurchaseWaitManager::SaveDir,
                                                PurchaseWaitManager::SaveFile, create);
}

// The list as stored. A file that exists but cannot be read is kept aside by the reader before
// anything is written over it: it may hold receipts nobody has confirmed, and losing one loses a
// purchase.
engine::ValueVector readList() {
    auto& files = engine::FileUtils::shared();
    const std::string path = filePath(false);
    if (!files.isFileExist(path)) return {};
    auto value = files.readValueList(path);
    if (value && value->isVector()) return value->asVector();
    if (value) {
        // A property list of the wrong shape is ours to keep too.
        if (auto aside = files.keepAside(path))
            engine::Log::error("the purchase wait list %s is no list; kept as %s", path.c_str(),
                               aside->c_str());
    }
    return {};
}

// Asks for the directory to be created, which the reading side never does. A failed write is
// logged and not reported to the caller.
void writeList(const engine::ValueVector& list) {
    const std::string path = filePath(true);
    if (!engine::FileUtils::shared().writeValueList(path, engine::Value(list)))
        engine::Log::error("cannot write the purchase wait list %s", path.c_str());
}

// The shape is checked before the string is compared, so an entry of another shape never matches:
// addItem carries it over and removeItem passes it by.
bool hasReceipt(const engine::Value& entry, const std::string& receipt) {
    return entry.isMap() && entry[kReceipt].isString() && entry[kReceipt].asString() == receipt;
}

}  // namespace

void PurchaseWaitManager::addItem(const std::string& productId, const std::string& receipt) {
    if (productId.empty() || receipt.empty()) return;
    engine::ValueVector list = readList();
    engine::ValueVector kept;
    // Filtering and then appending moves a repeated receipt to the end: with receipts A, B, C
    // stored, adding B again gives A, C, B.
    for (auto& entry : list)
        if (!hasReceipt(entry, receipt)) kept.push_back(std::move(entry));
    engine::ValueMap item;
    item[kItemId] = engine::Value(productId);
    item[kReceipt] = engine::Value(receipt);
    kept.emplace_back(std::move(item));
    writeList(kept);
}

void PurchaseWaitManager::removeItem(const std::string& receipt) {
    if (!engine::FileUtils::shared().isFileExist(filePath(false))) return;
    engine::ValueVector list = readList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (hasReceipt(*it, receipt)) {
            // Erasing invalidates the iterator, so the loop has to end here. Without a match the
            // file is not rewritten.
            list.erase(it);
            writeList(list);
            return;
        }
    }
}

std::vector<PurchaseWaitItem> PurchaseWaitManager::getItems() {
    std::vector<PurchaseWaitItem> items;
    for (const auto& entry : readList()) {
        if (!entry.isMap()) continue;
        PurchaseWaitItem item;
        item.productId = entry[kItemId].asString();
        item.receipt = entry[kReceipt].asString();
        // Incomplete entries are left out of the result but stay in the file.
        if (item.productId.empty() || item.receipt.empty()) continue;
        items.push_back(std::move(item));
    }
    return items;
}

std::string PurchaseWaitManager::getSaveDirPath(const std::string& dir, bool create) {
    auto& files = engine::FileUtils::shared();
    // The name is appended without a separator, so the writable path must already end in one.
    const std::string path = files.writablePath() + dir;
    if (create && !files.isDirectoryExist(path)) files.createDirectory(path);
    return path;
}

std::string PurchaseWaitManager::getSaveFilePath(const std::string& dir, const std::string& name,
                                                 bool create) {
    return getSaveDirPath(dir, create) + "/" + name;
}
