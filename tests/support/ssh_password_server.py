# An SSH server with SFTP for the transfer tests that log in by password or by
# keyboard-interactive prompts, which OpenSSH's sshd would check against system accounts.
# Prints "ready" once it listens; ends on SIGTERM.
import argparse
import asyncio
import sys
import warnings

# The cryptography library warns of ciphers it deprecated as asyncssh is imported.
warnings.filterwarnings("ignore")
import asyncssh  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--host-key", required=True)
parser.add_argument("--root", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password")
# "prompt\nanswer", once per keyboard-interactive prompt, in order
parser.add_argument("--prompt", action="append", default=[])
# Answers as a hostile or odd server would: the folder "/hostile" lists names that would reach
# other places, and opening "/unsupported" fails with the status "operation unsupported", an SFTP 3 status no
# ordinary server gives for a read.
parser.add_argument("--hostile", action="store_true")
# Commands on exec channels run by /bin/sh -c in the SFTP root (not confined to it), their
# output and exit status handed back as sshd would.
parser.add_argument("--shell", action="store_true")
# SFTP paths are the machine's own, as on a server without a chroot.
parser.add_argument("--unconfined", action="store_true")
# An authorized_keys file: public-key logins of the user as well, for clients that only take keys.
parser.add_argument("--authorized-keys")
args = parser.parse_args()
prompts = [entry.split("\n", 1) for entry in args.prompt]


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    # One line per login, so a test counts the connections a client made.
    def auth_completed(self):
        print("accepted login", file=sys.stderr, flush=True)

    def public_key_auth_supported(self):
        return args.authorized_keys is not None

    def password_auth_supported(self):
        return args.password is not None

    def validate_password(self, username, password):
        return username == args.user and password == args.password

    def kbdint_auth_supported(self):
        return bool(prompts)

    def get_kbdint_challenge(self, username, lang, submethods):
        return "", "", "", [(prompt, False) for prompt, _ in prompts]

    def validate_kbdint_response(self, username, responses):
        return username == args.user and list(responses) == [answer for _, answer in prompts]


class Sftp(asyncssh.SFTPServer):
    def __init__(self, chan):
        super().__init__(chan, chroot=None if args.unconfined else args.root)

    def listdir(self, path):
        if args.hostile and path.rstrip(b"/") == b"/hostile":
            attrs = asyncssh.SFTPAttrs(size=1, permissions=0o100644)
            return [asyncssh.SFTPName(name, attrs=attrs)
                    for name in (b".", b"..", b"../../escaped", b"a/b", b"fine", b"._resource")]
        return super().listdir(path)

    def open(self, path, pflags, attrs):
        if args.hostile and path == b"/unsupported":
            raise asyncssh.SFTPError(8, "not here")
        return super().open(path, pflags, attrs)


async def run_command(process):
    if process.command is None:
        process.exit(1)
        return
    shell = await asyncio.create_subprocess_exec(
        "/bin/sh", "-c", process.command, cwd=args.root, stdin=asyncio.subprocess.DEVNULL,
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
    out, err = await shell.communicate()
    process.stdout.write(out)
    process.stderr.write(err)
    process.exit(shell.returncode)


async def main():
    extra = {}
    if args.shell:
        extra.update(process_factory=run_command, encoding=None)
    if args.authorized_keys:
        extra.update(authorized_client_keys=args.authorized_keys)
    await asyncssh.create_server(Server, "127.0.0.1", args.port,
                                 server_host_keys=[asyncssh.read_private_key(args.host_key)],
                                 sftp_factory=Sftp, allow_scp=False,
                                 # A test starts the server again on its port while the
                                 # connections of the last one still linger.
                                 reuse_address=True, **extra)
    print("ready", flush=True)
    await asyncio.Event().wait()


try:
    asyncio.run(main())
except OSError as error:
    print(error, file=sys.stderr)
    sys.exit(1)
