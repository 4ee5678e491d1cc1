// The desktop plug-ins' own screens in the game window: the Facebook sign-in dialog, the
// store's confirmation sheet, the ad provider's full-screen cards and the launcher's notices. They
// belong to the stand-in "platform", not to the game, so they use the engine's nodes alone and the
// platform's own pictures ("images/platform/...").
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
inline constexpr const char* kInterstitialName = "platform_ad_interstitial";
inline constexpr const char* kRewardedVideoName = "platform_ad_rewarded_video";
inline constexpr const char* kNoticeName = "platform_notice";

// The sign-in dialog, the store sheet and the ad cards speak the player's language, as a phone's
// own sheets speak the phone's: the game hands over its text lookup (key to text; a missing text
// may come back empty or as the key itself). Without one, or for a key it lacks, they are in
// English.
using TextLookup = std::function<std::string(const std::string& key)>;
void setTextLookup(TextLookup lookup);
// The text of the key through that lookup, or the English given.
std::string localText(const std::string& key, const char* english);

// Adds the sign-in dialog to the running scene: one row per account, and "Cancel". Each answer
// is given once; with no running scene the answer is "cancelled" at once.
void showFacebookSignIn(const std::vector<FacebookTestAccount>& accounts,
                        FacebookPlugin::SignInAnswer answer);
// Adds the store sheet to the running scene: the product, its price, "Buy" and "Cancel".
void showStoreSheet(const StoreProduct& product, StorePlugin::ConfirmAnswer answer);

// The ad provider's cards. Each `closed` is called once, when the player closes the card (or the
// card goes away with its scene); false when there is no running scene to show it in, and then
// nothing is called.
//   - interstitial: an advertisement whose "btn_close" appears after `closeAfterSeconds`;
//   - rewarded video: a "video" of `videoSeconds` with a progress bar and a "btn_close" from the
//     start; `finished` is called once the video has played to its end, and `closed` receives
//     whether it had: closing it early earns nothing.
bool showInterstitialCard(float closeAfterSeconds, std::function<void()> closed);
bool showRewardedVideoCard(float videoSeconds, std::function<void()> finished,
                           std::function<void(bool watched)> closed);
// A short message at the bottom of the window that goes away by itself after a few seconds.
void showNotice(const std::string& text);

// For tests and the window test: the sheet or dialog on screen (null when none), and a tap on one
// of its buttons by name ("btn_cancel", "btn_buy", "btn_account_<n>", "btn_close"); a hidden
// button cannot be pressed.
engine::Node* findSheet(const char* name);
bool pressSheetButton(const char* sheetName, const std::string& buttonName);

}  // namespace DesktopSheets
