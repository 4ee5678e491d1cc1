// Small stateless helpers of the backend client: SHA-1 for request signatures, URL encoding, the
// take-over password, the client's directories and text splitting.
#pragma once

#include <string>
#include <vector>

namespace Zeno {

class ZenoTool {
public:
    // SHA-1 of the bytes of the zero-terminated text, as 40 lowercase hexadecimal digits and a
    // terminating zero; `out` has room for 41 characters.
    static void EncryptToSHA1(const char* text, char* out);
    // The same as a string (40 digits).
    static std::string EncryptToSHA1(const std::string& text);

    // Five characters, each drawn uniformly from the 60 positions of the password alphabet with
    // the system's secure random source.
    static std::string makeRandomPassword();

    // Letters, digits and "-", ".", "_", "~" stay; every other byte becomes "%" and two lowercase
    // hexadecimal digits.
    static std::string urlEncode(const std::string& text);

    // The writable directory + "zeno", and that + "/c"; with `create` a missing directory is made
    // (the save directory before the cache directory).
    static std::string getSaveDirPath(bool create);
    static std::string getCacheDirPath(bool create);
    static std::string getSaveFilePath(const std::string& name, bool create);
    static std::string getCacheFilePath(const std::string& name, bool create);

    // The pieces between occurrences of the separator, empty pieces included.
    static std::vector<std::string> split(const std::string& text, const std::string& separator);
};

}  // namespace Zeno
