"""Certificates a test makes for its TLS servers (python3-cryptography): a CA of its own,
and keys with certificates signed by it or by themselves, for given names and addresses
and a given validity. The CA file goes to SSL_CERT_FILE, where OpenSSL looks for the
system's store, so a program trusts it as it would a real CA.

    pki = Certificates()
    good = pki.issue("good", ["127.0.0.1"])            # good.cert, good.key, good.fingerprint
    expired = pki.issue("old", ["127.0.0.1"], days=(-30, -1))
    env = {"SSL_CERT_FILE": pki.ca_file}
    pki.remove()
"""
import datetime
import ipaddress
import os
import shutil
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID


class Issued:
    def __init__(self, cert, key, fingerprint):
        self.cert, self.key, self.fingerprint = cert, key, fingerprint


def _name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o644)
    return path


class Certificates:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tls-certs-")
        os.chmod(self.dir, 0o755)
        self._ca_key = ec.generate_private_key(ec.SECP256R1())
        now = datetime.datetime.now(datetime.timezone.utc)
        self._ca = (x509.CertificateBuilder().subject_name(_name("netsuite test CA"))
                    .issuer_name(_name("netsuite test CA"))
                    .public_key(self._ca_key.public_key())
                    .serial_number(x509.random_serial_number())
                    .not_valid_before(now - datetime.timedelta(days=1))
                    .not_valid_after(now + datetime.timedelta(days=30))
                    .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                    .sign(self._ca_key, hashes.SHA256()))
        self.ca_file = _write(os.path.join(self.dir, "ca.pem"),
                              self._ca.public_bytes(serialization.Encoding.PEM))

    def issue(self, name, hosts, days=(-1, 30), self_signed=False):
        """A key and certificate (PEM files) for `hosts` (names and addresses), valid
        from days[0] to days[1] relative to today."""
        key = ec.generate_private_key(ec.SECP256R1())
        now = datetime.datetime.now(datetime.timezone.utc)
        alt = []
        for h in hosts:
            try:
                alt.append(x509.IPAddress(ipaddress.ip_address(h)))
            except ValueError:
                alt.append(x509.DNSName(h))
        subject = _name(hosts[0] if hosts else "nobody")
        builder = (x509.CertificateBuilder().subject_name(subject)
                   .issuer_name(subject if self_signed else self._ca.subject)
                   .public_key(key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(now + datetime.timedelta(days=days[0]))
                   .not_valid_after(now + datetime.timedelta(days=days[1]))
                   .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                                  critical=False))
        if alt:
            builder = builder.add_extension(x509.SubjectAlternativeName(alt), critical=False)
        cert = builder.sign(key if self_signed else self._ca_key, hashes.SHA256())
        digest = cert.fingerprint(hashes.SHA256())
        return Issued(
            _write(os.path.join(self.dir, name + ".pem"),
                   cert.public_bytes(serialization.Encoding.PEM)),
            _write(os.path.join(self.dir, name + ".key"),
                   key.private_bytes(serialization.Encoding.PEM,
                                     serialization.PrivateFormat.TraditionalOpenSSL,
                                     serialization.NoEncryption())),
            "SHA256:" + ":".join(f"{b:02X}" for b in digest))

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
