// A certificate authority and a server certificate for 127.0.0.1 signed by
// it, for tests that run the bundled server over TLS: made once per test
// executable with the openssl command, in a private folder that is removed
// when the executable ends.
#pragma once

#include <string>

class LoopbackCertificates {
  public:
    static const LoopbackCertificates& Get();

    bool ok = false;          // false when openssl could not make them
    std::string authority;    // the authority's PEM file (a CaFile)
    std::string certificate;  // the server's certificate (PEM)
    std::string key;          // the server's key (PEM)

    LoopbackCertificates(const LoopbackCertificates&) = delete;
    LoopbackCertificates& operator=(const LoopbackCertificates&) = delete;
    ~LoopbackCertificates();

  private:
    LoopbackCertificates();
    bool Run(const std::string& command) const;

    std::string m_folder;
};
