#!/usr/bin/python3
"""Writes the certificates, keys and CRLs of the X.509 tests into the folder
given as the only argument: python3-cryptography makes the sound ones, and
the unsound ones are re-assembled from them."""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.name import _ASN1Type
from cryptography.x509.oid import AuthorityInformationAccessOID, ExtendedKeyUsageOID, NameOID

OUT = sys.argv[1]


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def der_length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def wrap(tag, content):
    return bytes([tag]) + der_length(len(content)) + content


def elements(data):
    """The (tag, whole element) pairs of a run of DER elements."""
    out, i = [], 0
    while i < len(data):
        tag, n = data[i], data[i + 1]
        head = 2
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(data[i + 2:i + 2 + k], "big")
            head = 2 + k
        out.append((tag, data[i:i + head + n]))
        i += head + n
    return out


def inner_length(element):
    n = element[1]
    if n & 0x80:
        return int.from_bytes(element[2:2 + (n & 0x7F)], "big")
    return n


def pkcs8(key):
    return key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def name(*pairs):
    return x509.Name([x509.NameAttribute(oid, value) for oid, value in pairs])


NOW = datetime.datetime(2024, 5, 1, 12, 30, 45)
ca_key = ec.generate_private_key(ec.SECP256R1())
ee_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
save("ca.key", pkcs8(ca_key))
save("ee.key", pkcs8(ee_key))
ca_name = name((NameOID.COUNTRY_NAME, "JP"), (NameOID.ORGANIZATION_NAME, "Example"),
               (NameOID.COMMON_NAME, "Example CA"))
ca_ski = x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key())

everything = [
    x509.DNSName("example.com"),
    x509.RFC822Name("user@example.com"),
    x509.UniformResourceIdentifier("https://example.com/a"),
    x509.IPAddress(ipaddress.ip_address("192.0.2.7")),
    x509.IPAddress(ipaddress.ip_address("2001:db8::1")),
    x509.DirectoryName(name((NameOID.COMMON_NAME, "Directory"))),
    x509.RegisteredID(x509.ObjectIdentifier("1.2.3.4")),
    x509.OtherName(x509.ObjectIdentifier("1.3.6.1.4.1.311.20.2.3"), b"\x0c\x03abc"),
]
ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
      .public_key(ca_key.public_key()).serial_number(0x0102030405060708)
      .not_valid_before(NOW).not_valid_after(datetime.datetime(2051, 6, 30, 23, 59, 58))
      .add_extension(x509.BasicConstraints(ca=True, path_length=1), critical=True)
      .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                   data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                   crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
      .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.CODE_SIGNING, ExtendedKeyUsageOID.EMAIL_PROTECTION]),
                     critical=False)
      .add_extension(ca_ski, critical=False)
      .add_extension(x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(ca_ski), critical=False)
      .add_extension(x509.SubjectAlternativeName(everything), critical=False)
      .add_extension(x509.IssuerAlternativeName([x509.DNSName("issuer.example.com")] + everything[1:]), critical=False)
      .add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
          [x509.UniformResourceIdentifier("http://example.com/ca.crl")], None, None, None)]), critical=False)
      .add_extension(x509.AuthorityInformationAccess([
          x509.AccessDescription(AuthorityInformationAccessOID.OCSP,
                                 x509.UniformResourceIdentifier("http://ocsp.example.com")),
          x509.AccessDescription(AuthorityInformationAccessOID.CA_ISSUERS,
                                 x509.UniformResourceIdentifier("http://example.com/ca.crt"))]), critical=False)
      .add_extension(x509.CertificatePolicies([x509.PolicyInformation(x509.ObjectIdentifier("1.2.3.4.5"), [
          "https://example.com/cps",
          x509.UserNotice(x509.NoticeReference("Example Org", [1, 2]), "Explicit notice")])]), critical=False)
      .add_extension(x509.NameConstraints(permitted_subtrees=[x509.DNSName("example.com")],
                                          excluded_subtrees=[x509.DNSName("bad.example.com")]), critical=True)
      .add_extension(x509.PolicyConstraints(require_explicit_policy=0, inhibit_policy_mapping=2), critical=True)
      .add_extension(x509.OCSPNoCheck(), critical=False)
      .add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("1.2.3.4.99"), b"\x05\x00"), critical=False)
      .sign(ca_key, hashes.SHA256()))
save("ca.der", ca.public_bytes(serialization.Encoding.DER))

rdn = x509.RelativeDistinguishedName
ee_subject = x509.Name([
    rdn([x509.NameAttribute(NameOID.COUNTRY_NAME, "JP")]),
    rdn([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "\u30c6\u30b9\u30c8", _type=_ASN1Type.UTF8String)]),
    rdn([x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "\u6f22\u5b57", _type=_ASN1Type.BMPString)]),
    rdn([x509.NameAttribute(NameOID.COMMON_NAME, "First Value"),
         x509.NameAttribute(NameOID.SERIAL_NUMBER, "Second")]),
    rdn([x509.NameAttribute(NameOID.EMAIL_ADDRESS, "user@example.com")]),
])
ee = (x509.CertificateBuilder().subject_name(ee_subject).issuer_name(ca_name)
      .public_key(ee_key.public_key()).serial_number(7)
      .not_valid_before(NOW).not_valid_after(NOW + datetime.timedelta(days=30))
      .sign(ca_key, hashes.SHA256()))
ee_der = ee.public_bytes(serialization.Encoding.DER)
save("ee.der", ee_der)

many = x509.Name([x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "Unit %02d" % i) for i in range(20)])
longer = name((NameOID.COMMON_NAME, "L" * 60), *[(NameOID.ORGANIZATIONAL_UNIT_NAME, chr(65 + i) * 60) for i in range(9)])
for file, subject in (("many.der", many), ("long.der", longer)):
    cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(ca_name)
            .public_key(ee_key.public_key()).serial_number(9)
            .not_valid_before(NOW).not_valid_after(NOW + datetime.timedelta(days=1)).sign(ca_key, hashes.SHA256()))
    save(file, cert.public_bytes(serialization.Encoding.DER))

# Re-assembled variants of the end-entity certificate (it has no extensions).
cert_parts = [e for _, e in elements(ee_der[len(ee_der) - inner_length(ee_der):])]
tbs, algorithm, signature = cert_parts
tbs_parts = [e for _, e in elements(tbs[len(tbs) - inner_length(tbs):])]
assert tbs_parts[0] == bytes.fromhex("a003020102")
v1 = wrap(0x30, wrap(0x30, b"".join(tbs_parts[1:])) + algorithm + signature)
save("v1.der", v1)
extension = wrap(0xA3, wrap(0x30, wrap(0x30, bytes.fromhex("0603551d13") + wrap(0x04, bytes.fromhex("3000")))))
v1_ext = wrap(0x30, wrap(0x30, bytes.fromhex("a003020100") + b"".join(tbs_parts[1:]) + extension) + algorithm + signature)
save("version0_extensions.der", v1_ext)
unique = wrap(0x30, wrap(0x30, b"".join(tbs_parts) + bytes.fromhex("820200ff")) + algorithm + signature)
save("unique_id.der", unique)
sha384 = wrap(0x30, bytes.fromhex("06082a8648ce3d040303"))
mismatch = wrap(0x30, tbs + sha384 + signature)
save("algorithm_mismatch.der", mismatch)

crl = (x509.CertificateRevocationListBuilder().issuer_name(ca_name)
       .last_update(NOW).next_update(NOW + datetime.timedelta(days=7))
       .add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(7).revocation_date(NOW)
                                .add_extension(x509.CRLReason(x509.ReasonFlags.key_compromise), critical=False)
                                .build())
       .add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(0x1122334455).revocation_date(NOW)
                                .add_extension(x509.CRLReason(x509.ReasonFlags.superseded), critical=False)
                                .build())
       .add_extension(x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(ca_ski), critical=False)
       .add_extension(x509.CRLNumber(42), critical=False)
       .sign(ca_key, hashes.SHA256()))
save("crl.der", crl.public_bytes(serialization.Encoding.DER))
