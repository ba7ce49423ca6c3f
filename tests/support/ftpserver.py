#!/usr/bin/python3
"""Private FTP server for the `server` tests of the exports.

    ftpserver.py ROOT ENVFILE

Serves ROOT on 127.0.0.1 at a free port with four users whose passwords are made for this run:
one that may write, one that may only read, one that may store and delete files but not
rename them (an upload through a ".part" file fails at its last step), and one that may do
everything but rename over an existing file, as some servers refuse to. Once it listens it writes
shell exports of its address and the logins to ENVFILE (readable by the owner only) and serves
until it is stopped.
"""
import os
import secrets
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

NO_OVERWRITE_USER = "ohneueberschreiben"


class Handler(FTPHandler):
    def ftp_RNTO(self, path):
        if self.username == NO_OVERWRITE_USER and self._rnfr and os.path.lexists(path):
            self._rnfr = None
            self.respond("550 File exists.")
            return None
        return super().ftp_RNTO(path)


def main():
    root, envfile = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(root, exist_ok=True)
    password = secrets.token_urlsafe(12)
    ro_password = secrets.token_urlsafe(12)
    nr_password = secrets.token_urlsafe(12)
    no_password = secrets.token_urlsafe(12)
    authorizer = DummyAuthorizer()
    authorizer.add_user("pixelhorst", password, root, perm="elradfmwMT")
    authorizer.add_user("nurlesen", ro_password, root, perm="elr")
    authorizer.add_user("ohneumbenennen", nr_password, root, perm="elrwd")
    authorizer.add_user(NO_OVERWRITE_USER, no_password, root, perm="elradfmwMT")
    handler = Handler
    handler.authorizer = authorizer
    handler.banner = "Pixelhorst test server"
    handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    exports = {
        "PIXELHORST_FTP_HOST": "127.0.0.1",
        "PIXELHORST_FTP_PORT": str(port),
        "PIXELHORST_FTP_ROOT": root,
        "PIXELHORST_FTP_USER": "pixelhorst",
        "PIXELHORST_FTP_PASSWORD": password,
        "PIXELHORST_FTP_RO_USER": "nurlesen",
        "PIXELHORST_FTP_RO_PASSWORD": ro_password,
        "PIXELHORST_FTP_NR_USER": "ohneumbenennen",
        "PIXELHORST_FTP_NR_PASSWORD": nr_password,
        "PIXELHORST_FTP_NO_USER": NO_OVERWRITE_USER,
        "PIXELHORST_FTP_NO_PASSWORD": no_password,
    }
    tmp = envfile + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        for key, value in exports.items():
            f.write("export %s='%s'\n" % (key, value))
    os.replace(tmp, envfile)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
