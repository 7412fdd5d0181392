# pyftpdlib with one virtual user for the FTP tests: passive mode as clients ask first, active
# mode permitted to the client's own address. Prints "ready" once it listens; ends on SIGTERM.
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--root", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--banner", required=True)
args = parser.parse_args()

logging.basicConfig(level=logging.INFO, stream=sys.stderr)
authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")


class Handler(FTPHandler):
    pass


Handler.authorizer = authorizer
Handler.banner = args.banner

try:
    server = FTPServer(("127.0.0.1", args.port), Handler)
except OSError as error:
    print(error, file=sys.stderr)
    sys.exit(1)
print("ready", flush=True)
server.serve_forever()
