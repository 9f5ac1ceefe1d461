/*
 * Makes a throwaway authority and server certificate on the first Get() by running openssl in a
 * fresh private folder, and removes that folder at exit. Callers check ok before using the paths.
 */
#include "support/loopback_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

const LoopbackCertificates& LoopbackCertificates::Get() {
    static const LoopbackCertificates certificates;
    return certificates;
}

LoopbackCertificates::LoopbackCertificates() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kalvex-certificates-XXXXXX").string();
    // mkdtemp replaces the X characters in place. On failure m_folder stays empty, which leaves ok
    // false and gives the destructor nothing to remove.
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_folder = pattern;
    authority = m_folder + "/ca.pem";
    certificate = m_folder + "/server.pem";
    key = m_folder + "/server.key";
    {
        std::ofstream extensions(m_folder + "/server.ext");
        extensions << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                      "extendedKeyUsage=serverAuth\n";
    }
    // Each step needs the files of the one before: the last signs server.csr with ca.key. A
    // failure skips the rest.
    ok = Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
             "-days 2 -subj '/CN=Kalvex test authority' -keyout ca.key -out ca.pem") &&
         Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
             "-subj /CN=127.0.0.1 -keyout server.key -out server.csr") &&
         Run("openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key "
             "-CAcreateserial -extfile server.ext -out server.pem");
}

LoopbackCertificates::~LoopbackCertificates() {
    if (!m_folder.empty()) {
        // The error_code overload reports failure without throwing, as a destructor must not
        // throw.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool LoopbackCertificates::Run(const std::string& command) const {
    // The folder is mkdtemp's own name: no quote can be in it.
    return std::system(("cd '" + m_folder + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}
