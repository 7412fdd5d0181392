#!/usr/bin/env python3
"""Another program on the exchange link, written from the wire's description alone: framed
messages (32-bit big-endian length), the greeting with the answer, keyed-archive headers read
and written with plistlib, packets of at most 512 bytes, each answered by "m".

    exchange_peer.py send PORT NAME FILE   calls the program on PORT and sends FILE as NAME
    exchange_peer.py receive OUTDIR        listens (prints its port), takes one batch into OUTDIR,
                                           with headers.json holding the headers as read
"""
import json
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import keyed_archive  # noqa: E402


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(sock):
    head = read_exact(sock, 4)
    if head is None:
        return None
    return read_exact(sock, struct.unpack(">I", head)[0])


def greeting(name):
    encoded = name.encode("utf-8")
    return frame(b"TDXC" + bytes([1]) + struct.pack(">I", len(encoded)) + encoded)


def send(port, name, path):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(greeting("Python peer"))
    if not read_frame(sock).startswith(b"TDXC") or read_frame(sock) != b"Y":
        sys.exit("not accepted")
    with open(path, "rb") as f:
        data = f.read()
    header = {"name": name, "fileNo": 1, "total": 1, "size": len(data)}
    sock.sendall(frame(keyed_archive.encode(header)))
    if read_frame(sock) != b"m":
        sys.exit("header not acknowledged")
    for at in range(0, len(data), 512):
        sock.sendall(frame(data[at:at + 512]))
        if read_frame(sock) != b"m":
            sys.exit("packet not acknowledged")
    sock.close()


def receive(outdir):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    sock, _ = server.accept()
    if not read_frame(sock).startswith(b"TDXC"):
        sys.exit("no greeting")
    sock.sendall(greeting("Python peer") + frame(b"Y"))
    headers = []
    while True:
        packet = read_frame(sock)
        if packet is None:
            break
        header = keyed_archive.decode(packet)
        headers.append(header)
        sock.sendall(frame(b"m"))
        data = b""
        while len(data) < header["size"]:
            packet = read_frame(sock)
            if packet is None or not 1 <= len(packet) <= 512:
                sys.exit("bad data packet")
            data += packet
            sock.sendall(frame(b"m"))
        with open(os.path.join(outdir, "file-%d" % header["fileNo"]), "wb") as f:
            f.write(data)
    with open(os.path.join(outdir, "headers.json"), "w") as f:
        json.dump(headers, f, ensure_ascii=False)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "send":
        send(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == "receive":
        receive(sys.argv[2])
    else:
        sys.exit(__doc__)
