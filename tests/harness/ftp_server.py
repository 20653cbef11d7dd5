"""A real FTP server (Debian's vsftpd) for end-to-end tests of ferrix.

Each FtpServer runs its own vsftpd in the foreground from a config file of its
own, on 127.0.0.1 (or in a network namespace, on that host's address) and a
free port, with a temporary root:

    root/            owned by root, not writable (vsftpd refuses a writable chroot)
    root/incoming/   writable by the anonymous user: uploads, md, rd, ren, del

Anonymous access only; active mode (PORT) only unless told otherwise. With ipv6=True it
listens on ::1 (or the namespace host's IPv6 address) with listen_ipv6=YES, and speaks
EPRT/EPSV there. vsftpd needs root to change to
its anonymous user; tests skip themselves when that is not available.
"""
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time

from harness import netns

VSFTPD = "/usr/sbin/vsftpd"


def free_port(address="127.0.0.1"):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    with socket.socket(family) as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def unavailable_reason(program="vsftpd", path=VSFTPD, missing="vsftpd is not installed"):
    """Why no server of this kind (a daemon that runs as root and serves as the user ftp)
    can be started here, or None."""
    if not os.path.exists(path):
        return missing
    if os.geteuid() != 0:
        return f"{program} needs root"
    try:
        pwd.getpwnam("ftp")
    except KeyError:
        return "the user ftp does not exist"
    return None


def tls_settings(issued, implicit=False):
    """vsftpd.conf entries for FTP over TLS with the certificate `issued`
    (harness.certificates): local users must log in and move data protected, and each
    data connection must resume the control connection's TLS session."""
    return {
        "ssl_enable": "YES", "rsa_cert_file": issued.cert, "rsa_private_key_file": issued.key,
        "force_local_logins_ssl": "YES", "force_local_data_ssl": "YES",
        "require_ssl_reuse": "YES", "ssl_ciphers": "HIGH", "allow_anon_ssl": "NO",
        "ssl_sslv2": "NO", "ssl_sslv3": "NO", "ssl_tlsv1": "YES",
        "implicit_ssl": "YES" if implicit else "NO",
    }


class FtpServer:
    def __init__(self, max_rate=0, active=True, passive=False, netns_host=None, settings=None,
                 ipv6=False):
        """active, passive: whether PORT/EPRT and PASV/EPSV are allowed. netns_host: a
        harness.netns.Host to run in. settings: further vsftpd.conf entries. ipv6: listen
        on an IPv6 address instead."""
        self.netns_host = netns_host
        self.ipv6 = ipv6
        if ipv6:
            self.address = netns_host.address6 if netns_host else "::1"
        else:
            self.address = netns_host.address if netns_host else "127.0.0.1"
        self.base = tempfile.mkdtemp(prefix="ferrix-vsftpd-")
        os.chmod(self.base, 0o755)
        self.root = os.path.join(self.base, "root")
        self.incoming = os.path.join(self.root, "incoming")
        empty = os.path.join(self.base, "empty")
        for d in (self.root, empty):
            os.mkdir(d, 0o755)
        os.mkdir(self.incoming)
        ftp_user = pwd.getpwnam("ftp")
        os.chown(self.incoming, ftp_user.pw_uid, ftp_user.pw_gid)
        os.chmod(self.incoming, 0o777)
        self.port = free_port("::1" if ipv6 else "127.0.0.1")
        self.log = os.path.join(self.base, "vsftpd.log")
        config = {
            "listen": "YES", "listen_ipv6": "NO", "listen_address": self.address,
            "listen_port": str(self.port), "background": "NO",
            "anonymous_enable": "YES", "local_enable": "NO", "write_enable": "YES",
            "anon_root": self.root, "anon_upload_enable": "YES",
            "anon_mkdir_write_enable": "YES", "anon_other_write_enable": "YES",
            "anon_umask": "022", "ascii_download_enable": "YES", "ascii_upload_enable": "YES",
            "anon_world_readable_only": "NO",
            "port_enable": "YES" if active else "NO", "pasv_enable": "YES" if passive else "NO",
            "connect_from_port_20": "NO",
            "seccomp_sandbox": "NO", "async_abor_enable": "YES",
            "secure_chroot_dir": empty, "xferlog_enable": "NO",
            "vsftpd_log_file": self.log, "dual_log_enable": "NO",
            "pam_service_name": "vsftpd", "ftpd_banner": "ferrix test server ready",
            "idle_session_timeout": "120", "data_connection_timeout": "60",
        }
        if ipv6:
            del config["listen_address"]
            config.update({"listen": "NO", "listen_ipv6": "YES", "listen_address6": self.address})
        if max_rate:
            config["anon_max_rate"] = str(max_rate)
        config.update(settings or {})
        # Implicit TLS: the greeting comes only after a handshake.
        self._greets = config.get("implicit_ssl") != "YES"
        self.config = os.path.join(self.base, "vsftpd.conf")
        with open(self.config, "w") as f:
            f.writelines(f"{k}={v}\n" for k, v in config.items())
        cmd = [VSFTPD, self.config]
        if netns_host:
            cmd = netns.command(netns_host.ns, cmd)
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            self._wait_listening()
        except RuntimeError:
            self.stop()  # a server that never listened is not left behind
            raise

    def _wait_listening(self):
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise RuntimeError(f"vsftpd ended: {self.proc.stderr.read().decode()}")
            if self.netns_host:  # out of this namespace's reach: ask the socket table there
                if self.netns_host.run("ss", "-Hltn", f"sport = :{self.port}").strip():
                    return
                time.sleep(0.05)
                continue
            try:
                with socket.create_connection((self.address, self.port), timeout=1) as s:
                    if self._greets:
                        s.recv(100)
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("vsftpd did not start listening")

    @property
    def host(self):
        """ADDR:PORT, [ADDR]:PORT for IPv6."""
        return f"[{self.address}]:{self.port}" if self.ipv6 else f"{self.address}:{self.port}"

    def put(self, relpath, data, mode=0o644):
        """A file in the server's tree (relative to its root)."""
        path = os.path.join(self.root, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.chmod(path, mode)
        return path

    def path(self, relpath):
        return os.path.join(self.root, relpath)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stderr.close()
        shutil.rmtree(self.base, ignore_errors=True)
