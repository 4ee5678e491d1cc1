// Names of the store events that the purchase event handler posts on the event dispatcher.
#pragma once

#include <string>

class PurchaseEventConst {
public:
    // Defined and listened for, never posted.
    static inline const std::string Started = "quillo_purchase_started";
    // Data: an engine::ValueVector of the product id and the receipt.
    static inline const std::string Complated = "quillo_purchase_complated";
    // Data: an engine::ValueVector of the product id and the receipt.
    static inline const std::string Restored = "quillo_purchase_restored";
    static inline const std::string RestoreComplated = "quillo_purchase_restore_complated";
    static inline const std::string Canceled = "quillo_purchase_canceled";
    static inline const std::string Failed = "quillo_purchase_failed";
};
