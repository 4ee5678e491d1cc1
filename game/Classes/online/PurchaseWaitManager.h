// The purchases the store completed and the backend has not yet confirmed. They are kept in a
// file written atomically, so a purchase survives a crash, a killed app or a network failure and
// is reported again at the next start.
#pragma once

#include <string>
#include <vector>

struct PurchaseWaitItem {
    std::string productId;
    std::string receipt;
};

// File: W + "pw/fpr", a value list of maps {"item_id": product id, "receipt": receipt} in the
// order added. Main thread only.
class PurchaseWaitManager {
public:
    static inline const std::string SaveDir = "pw";
    static inline const std::string SaveFile = "fpr";

    // Nothing when either is empty; an entry with the same receipt is replaced, not doubled.
    static void addItem(const std::string& productId, const std::string& receipt);
    // Removes the first entry with this receipt.
    static void removeItem(const std::string& receipt);
    static std::vector<PurchaseWaitItem> getItems();

    static std::string getSaveDirPath(const std::string& dir, bool create);
    static std::string getSaveFilePath(const std::string& dir, const std::string& name,
                                       bool create);
};
