#include "Libs/Const.h"

#include "deployment/DeploymentSettings.h"

namespace {
// Base addresses are joined with a path whether or not the setting ends in a slash.
std::string below(std::string base, const std::string& path) {
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path;
}
}  // namespace

std::string Const::ReviewUrl() {
    return DeploymentSettings::get(DeploymentSettingsKey::StoreUrl);
}

std::string Const::getRuleUrl(bool japanese) {
    return below(DeploymentSettings::get(DeploymentSettingsKey::WebBaseUrl),
                 japanese ? "rule/" : "rule/en.php");
}

std::string Const::getHelpUrl(const std::string& languageCode) {
    return below(
        DeploymentSettings::get(DeploymentSettingsKey::ContentBaseUrl),
        "pomvale/help/" + (languageCode.empty() ? std::string("en") : languageCode) + ".html");
}
