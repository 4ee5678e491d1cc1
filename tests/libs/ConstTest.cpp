/*
 * Sets three deployment addresses, checks the links Const builds from them, and resets the
 * settings at the end.
 */
#include <gtest/gtest.h>

#include "Libs/Const.h"
#include "deployment/DeploymentSettings.h"

namespace {

TEST(ConstTest, AddressesFollowTheDeploymentSettings) {
    DeploymentSettings::set(DeploymentSettingsKey::WebBaseUrl, "https://web.example");
    // This address ends in a slash and the web address above does not, yet the expected links have
    // exactly one slash at the join.
    DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, "https://content.example/");
    DeploymentSettings::set(DeploymentSettingsKey::StoreUrl, "https://store.example/app");

    EXPECT_EQ(Const::getRuleUrl(true), "https://web.example/rule/");
    EXPECT_EQ(Const::getRuleUrl(false), "https://web.example/rule/en.php");
    EXPECT_EQ(Const::getHelpUrl("jp"), "https://content.example/pomvale/help/jp.html");
    EXPECT_EQ(Const::getHelpUrl(""), "https://content.example/pomvale/help/en.html");
    EXPECT_EQ(Const::ReviewUrl(), "https://store.example/app");
    DeploymentSettings::reset();
}

}  // namespace
