#include "pe/Authenticode.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "core/ByteView.h"
#include "pe/FileHashes.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

constexpr uint16_t kPkcsSignedData = 2;
// The unauthenticated attribute that holds an RFC 3161 time-stamp token.
constexpr const char* kRfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using SignerInfoPtr =
    std::unique_ptr<PKCS7_SIGNER_INFO, Deleter<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>>;
using X509SigPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;

std::string NameText(const X509_NAME* name) {
    if (!name) return {};
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 && data ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return {};
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) ? text : "";
}

std::string SerialText(const ASN1_INTEGER* serial) {
    if (!serial) return {};
    BignumPtr bn(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!bn) return {};
    char* hex = BN_bn2hex(bn.get());
    if (!hex) return {};
    std::string out(hex);
    OPENSSL_free(hex);
    return out;
}

// The DER bytes of an ASN.1 value that OpenSSL keeps undecoded (a SEQUENCE).
std::span<const uint8_t> SequenceBytes(const ASN1_TYPE* value) {
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) return {};
    const ASN1_STRING* s = value->value.sequence;
    return {ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s))};
}

// The first value of the unauthenticated attribute `oid` of the signer.
const ASN1_TYPE* UnauthenticatedAttribute(PKCS7_SIGNER_INFO* si, const ASN1_OBJECT* oid) {
    const STACK_OF(X509_ATTRIBUTE)* attributes = si->unauth_attr;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
        if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attribute), oid) == 0)
            return X509_ATTRIBUTE_get0_type(attribute, 0);
    }
    return nullptr;
}

// The counter-signature's time: the legacy PKCS#9 counter-signature's signing time,
// or the generation time of an RFC 3161 time-stamp token.
void ReadTimestamp(PKCS7_SIGNER_INFO* si, AuthenticodeInfo& info) {
    if (const ASN1_TYPE* counter = PKCS7_get_attribute(si, NID_pkcs9_countersignature)) {
        const std::span<const uint8_t> der = SequenceBytes(counter);
        const unsigned char* p = der.data();
        SignerInfoPtr csi(der.empty()
                              ? nullptr
                              : d2i_PKCS7_SIGNER_INFO(nullptr, &p, static_cast<long>(der.size())));
        if (csi) {
            const ASN1_TYPE* time = PKCS7_get_signed_attribute(csi.get(), NID_pkcs9_signingTime);
            if (time && (time->type == V_ASN1_UTCTIME || time->type == V_ASN1_GENERALIZEDTIME)) {
                info.timestamp = TimeText(time->value.utctime);
                info.timestamp_kind = "counter-signature";
                return;
            }
        }
    }
    ObjectPtr oid(OBJ_txt2obj(kRfc3161TimestampOid, 1));
    if (!oid) return;
    const std::span<const uint8_t> der = SequenceBytes(UnauthenticatedAttribute(si, oid.get()));
    if (der.empty()) return;
    const unsigned char* p = der.data();
    Pkcs7Ptr token(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
    if (!token) return;
    TstInfoPtr tst(PKCS7_to_TS_TST_INFO(token.get()));
    if (!tst) return;
    info.timestamp = TimeText(TS_TST_INFO_get_time(tst.get()));
    info.timestamp_kind = "RFC 3161 time stamp";
}

// The digest the signature signs: SpcIndirectDataContent's DigestInfo, its second
// member after the SpcAttributeTypeAndOptionalValue.
bool ReadSignedDigest(PKCS7* p7, AuthenticodeInfo& info, std::string& digest_name) {
    PKCS7* contents = p7->d.sign->contents;
    if (!contents || !contents->d.ptr) return false;
    const std::span<const uint8_t> der = SequenceBytes(contents->d.other);
    if (der.empty()) return false;
    const unsigned char* p = der.data();
    STACK_OF(ASN1_TYPE)* members =
        d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size()));
    if (!members) return false;
    bool ok = false;
    if (sk_ASN1_TYPE_num(members) >= 2) {
        const std::span<const uint8_t> digest_info = SequenceBytes(sk_ASN1_TYPE_value(members, 1));
        const unsigned char* q = digest_info.data();
        X509SigPtr sig(digest_info.empty()
                           ? nullptr
                           : d2i_X509_SIG(nullptr, &q, static_cast<long>(digest_info.size())));
        if (sig) {
            const X509_ALGOR* algorithm = nullptr;
            const ASN1_OCTET_STRING* digest = nullptr;
            X509_SIG_get0(sig.get(), &algorithm, &digest);
            const ASN1_OBJECT* oid = nullptr;
            X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
            const int nid = OBJ_obj2nid(oid);
            if (nid != NID_undef) {
                digest_name = OBJ_nid2sn(nid);
                info.digest_algorithm = OBJ_nid2ln(nid);
            }
            info.signed_digest = LowerHex(
                {ASN1_STRING_get0_data(digest), static_cast<size_t>(ASN1_STRING_length(digest))});
            ok = true;
        }
    }
    sk_ASN1_TYPE_pop_free(members, ASN1_TYPE_free);
    return ok;
}

}  // namespace

const char* SignedDigestText(SignedDigestState state) {
    switch (state) {
        case SignedDigestState::Valid:
            return "valid";
        case SignedDigestState::Mismatch:
            return "digest mismatch";
        case SignedDigestState::NotSigned:
            break;
    }
    return "not signed";
}

AuthenticodeInfo ReadAuthenticode(std::span<const uint8_t> image, const clsPE_Info& pe,
                                  const AuthentihashOf& authentihash) {
    AuthenticodeInfo info;
    const ByteView view(image);
    for (const CertificateRecord& record : pe.Certificates()) {
        if (record.certificate_type != kPkcsSignedData || record.file_offset < 0) continue;
        const int64_t start = record.file_offset + pe::kCertificateHeaderSize;
        const int64_t end = std::min<int64_t>(record.file_offset + record.length, view.Size());
        if (end > start) {
            info.signature = {start, end - start};
            break;
        }
    }
    if (info.signature.length == 0) {
        info.error = "no PKCS#7 signed data in the certificate table";
        return info;
    }
    const std::span<const uint8_t> blob =
        view.Sub(info.signature.offset, info.signature.length).Bytes();
    const unsigned char* p = blob.data();
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(blob.size())));
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) {
        info.error = "the signature is not PKCS#7 signed data";
        return info;
    }
    STACK_OF(X509)* certificates = p7->d.sign->cert;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        const X509* cert = sk_X509_value(certificates, i);
        info.chain.push_back(
            {NameText(X509_get_subject_name(cert)), NameText(X509_get_issuer_name(cert))});
    }
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
    PKCS7_SIGNER_INFO* si =
        sk_PKCS7_SIGNER_INFO_num(signers) > 0 ? sk_PKCS7_SIGNER_INFO_value(signers, 0) : nullptr;
    if (si && si->issuer_and_serial) {
        const X509* cert = X509_find_by_issuer_and_serial(
            certificates, si->issuer_and_serial->issuer, si->issuer_and_serial->serial);
        info.signer_serial = SerialText(si->issuer_and_serial->serial);
        info.signer_issuer = NameText(si->issuer_and_serial->issuer);
        if (cert) {
            info.signer_subject = NameText(X509_get_subject_name(cert));
            info.not_before = TimeText(X509_get0_notBefore(cert));
            info.not_after = TimeText(X509_get0_notAfter(cert));
        }
        ReadTimestamp(si, info);
    }
    std::string digest_name;
    if (!ReadSignedDigest(p7.get(), info, digest_name)) {
        info.error = "the signed content holds no digest";
        return info;
    }
    if (!digest_name.empty())
        info.file_digest = authentihash
                               ? authentihash(digest_name)
                               : DigestHex(digest_name, image, AuthentihashRanges(pe, view.Size()));
    info.state = !info.file_digest.empty() && info.file_digest == info.signed_digest
                     ? SignedDigestState::Valid
                     : SignedDigestState::Mismatch;
    return info;
}

}  // namespace ostrel
