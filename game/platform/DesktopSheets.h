// The desktop plug-ins' own screens in the game window: the Facebook sign-in dialog and the
// store's confirmation sheet. They belong to the stand-in "platform", not to the game, so they
// use the engine's nodes alone and the platform's own pictures ("images/platform/...").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FacebookPlugin.h"
#include "platform/StorePlugin.h"

namespace engine {
class Node;
}

namespace DesktopSheets {

// Above the game's dialogs (z 999).
inline constexpr int kZOrder = 5000;
inline constexpr const char* kSignInName = "platform_facebook_sign_in";
inline constexpr const char* kStoreSheetName = "platform_store_sheet";

// Adds the sign-in dialog to the running scene: one row per account, and "Cancel". Each answer
// is given once; with no running scene the answer is "cancelled" at once.
void showFacebookSignIn(const std::vector<FacebookTestAccount>& accounts,
                        FacebookPlugin::SignInAnswer answer);
// Adds the store sheet to the running scene: the product, its price, "Buy" and "Cancel".
void showStoreSheet(const StoreProduct& product, StorePlugin::ConfirmAnswer answer);

// For tests and the window test: the sheet or dialog on screen (null when none), and a tap on one
// of its buttons by name ("btn_cancel", "btn_buy", "btn_account_<n>").
engine::Node* findSheet(const char* name);
bool pressSheetButton(const char* sheetName, const std::string& buttonName);

}  // namespace DesktopSheets
