// An https base address keeps the certificate checks: a backend whose certificate nobody vouches
// for gets no request, and the operation fails.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>

#include "ZenoTestSupport.h"

namespace zenotest {
namespace {

// Makes a self-signed certificate in memory, serves it from a loopback HTTPS server and lets the
// client try to log in there. The login has to end in the failure notification, with the handler
// never run and no user registered. The handler would answer with a success and an id, so a client
// that accepted the certificate would be caught.
class ZenoHttpsTest : public ClientFixture {};

TEST_F(ZenoHttpsTest, ASelfSignedBackendIsRefused) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as issuer and signing with the certificate's own key makes it self-signed.
    // Names, dates and key come before X509_sign because the signature covers them.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    {
        httplib::SSLServer secure(certificate, key);
        ASSERT_TRUE(secure.is_valid());
        std::atomic<bool> served = false;
        secure.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
            served = true;
            response.set_content(R"({"err_code":"0","data":{"result":{"id":"stolen"}}})",
                                 "application/json");
        });
        const int port = secure.bind_to_any_port("127.0.0.1");
        std::thread thread([&] { secure.listen_after_bind(); });
        while (!secure.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        useBaseUrl("https://127.0.0.1:" + std::to_string(port) + "/");
        zeno().requestLogin();
        EXPECT_EQ(outcomes().next(), Zeno::ZenoNotificationKey::REQUEST_FAILED_LOGIN);
        EXPECT_FALSE(served);
        EXPECT_FALSE(user().alreadyRegister());
        // Stopping makes listen_after_bind return; without it the join would never end.
        secure.stop();
        thread.join();
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
}

}  // namespace
}  // namespace zenotest
