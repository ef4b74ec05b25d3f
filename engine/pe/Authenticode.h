// The Authenticode signature in a PE file's certificate table: who signed, with
// which certificates, when it was counter-signed, and whether the digest it signs
// is the file's. The signature's structures are read with OpenSSL's PKCS#7 and
// X.509 decoders; certificate trust is not checked.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class clsPE_Info;

struct CertificateText {
    std::string subject;
    std::string issuer;
};

enum class SignedDigestState { NotSigned, Valid, Mismatch };

struct AuthenticodeInfo {
    // The PKCS#7 blob: after the WIN_CERTIFICATE header of the first entry of type
    // PKCS_SIGNED_DATA; empty when there is none.
    ByteRange signature{};
    std::string error;  // why the signature could not be read; empty when it was
    std::string signer_subject;
    std::string signer_issuer;
    std::string signer_serial;  // upper-case hex
    std::string not_before;     // UTC, ISO 8601
    std::string not_after;
    std::string timestamp;  // the counter-signature's signing time; empty without one
    std::string timestamp_kind;
    std::vector<CertificateText> chain;  // as the signature stores the certificates
    std::string digest_algorithm;        // the digest the signed content names
    std::string signed_digest;           // lower-case hex
    std::string file_digest;             // the file's Authenticode hash with that digest
    SignedDigestState state = SignedDigestState::NotSigned;
};

// The file's Authenticode hash with the named digest ("sha256", ...), lower-case hex.
using AuthentihashOf = std::function<std::string(std::string_view algorithm)>;

// Reads the first Authenticode signature of the certificate table and compares the
// digest it signs with the file's (made by `authentihash` when given).
AuthenticodeInfo ReadAuthenticode(std::span<const uint8_t> image, const clsPE_Info& pe,
                                  const AuthentihashOf& authentihash = {});

// "valid", "digest mismatch" or "not signed".
const char* SignedDigestText(SignedDigestState state);

}  // namespace ostrel
