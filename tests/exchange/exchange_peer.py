#!/usr/bin/env python3
"""Another program on the exchange link, written from the wire's description alone: framed
messages (32-bit big-endian length), the greetings (a sender states its batch: files, bytes)
and both sides' answers, keyed-archive headers read and written with plistlib, packets of at
most 512 bytes, each answered by "m".

    exchange_peer.py send PORT NAME FILE [HOW]  calls the program on PORT and sends FILE as NAME;
                                                 HOW breaks the word the greeting gave (BREACHES)
    exchange_peer.py receive OUTDIR             listens (prints its port), takes one batch into
                                                 OUTDIR, with headers.json holding the headers as
                                                 read and batch.json the batch announced
    exchange_peer.py seeds OUTDIR               writes inputs for the exchange's fuzz target:
                                                 the batch, then packets of a 16-bit length each
"""
import json
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import keyed_archive  # noqa: E402

VERSION = 2
FIRST = ("first.txt", b"ok")

# How a sender may break its word, each after a first file sent as promised: a packet over 512
# bytes, more data than a file's header said, more files or more bytes than the greeting said.
# "numbered" breaks nothing: its one file claims to be the 3000th of 1.
BREACHES = ("big-packet", "overrun", "more-files", "more-bytes")


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        try:
            chunk = sock.recv(n - len(data))
        except OSError:
            return None
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(sock):
    head = read_exact(sock, 4)
    if head is None:
        return None
    return read_exact(sock, struct.unpack(">I", head)[0])


def greeting(name, sends=None):
    encoded = name.encode("utf-8")
    payload = b"TDXC" + bytes([VERSION]) + struct.pack(">I", len(encoded)) + encoded
    if sends is None:
        return frame(payload + b"R")
    return frame(payload + b"S" + struct.pack(">IQ", *sends))


def read_greeting(data):
    """The batch a greeting announces, or None for a receiver's."""
    if not data or not data.startswith(b"TDXC") or data[4] != VERSION:
        sys.exit("not a greeting of version %d: %r" % (VERSION, data[:8] if data else data))
    (length,) = struct.unpack(">I", data[5:9])
    rest = data[9 + length:]
    if rest == b"R":
        return None
    if rest[:1] != b"S" or len(rest) != 13:
        sys.exit("bad greeting")
    return struct.unpack(">IQ", rest[1:])


def plan(name, data, how):
    """The batch announced, the files as (header, bytes) and the packet size."""
    files = [(FIRST[0], FIRST[1], len(FIRST[1])), (name, data, len(data))]
    packet = 512
    if how is None or how == "numbered":
        files = files[1:]
    elif how == "big-packet":
        packet = 600
    elif how == "overrun":
        files[1] = (name, data, len(data) - 1)
    elif how not in BREACHES:
        sys.exit("unknown breach: " + how)
    batch = [len(files), sum(size for _, _, size in files)]
    if how == "more-files":
        batch[0] -= 1
    elif how == "more-bytes":
        batch[1] -= 1
    numbered = []
    for no, (fname, body, size) in enumerate(files, 1):
        header = {"name": fname, "fileNo": 3000 if how == "numbered" else no, "total": len(files), "size": size}
        numbered.append((keyed_archive.encode(header), body))
    return tuple(batch), numbered, packet


def send(port, name, path, how):
    with open(path, "rb") as f:
        data = f.read()
    batch, files, packet = plan(name, data, how)
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(greeting("Python peer", batch))
    if read_greeting(read_frame(sock)) is not None:
        sys.exit("the other side sends too")
    sock.sendall(frame(b"Y"))  # a caller that sends accepts at once: its batch is the question
    answer = read_frame(sock)
    if answer != b"Y":
        sys.exit("not accepted: %r" % answer)
    taken = deliver(sock, files, packet)
    sock.close()
    if how in BREACHES and taken:
        sys.exit("the breach was taken")
    if how not in BREACHES and not taken:
        sys.exit("not acknowledged")


def deliver(sock, files, packet):
    """Whether every header and packet was acknowledged."""
    try:
        for header, body in files:
            sock.sendall(frame(header))
            if read_frame(sock) != b"m":
                return False
            for at in range(0, len(body), packet):
                sock.sendall(frame(body[at:at + packet]))
                if read_frame(sock) != b"m":
                    return False
    except OSError:
        return False
    return True


def receive(outdir):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    sock, _ = server.accept()
    batch = read_greeting(read_frame(sock))
    if batch is None:
        sys.exit("the other side does not send")
    sock.sendall(greeting("Python peer") + frame(b"Y"))
    if read_frame(sock) != b"Y":
        sys.exit("the other side did not accept")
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
    with open(os.path.join(outdir, "batch.json"), "w") as f:
        json.dump({"files": batch[0], "bytes": batch[1]}, f)


def seeds(outdir):
    """Each way of sending, kept and broken, as the receiver reads it."""
    os.makedirs(outdir, exist_ok=True)
    body = bytes(range(256)) * 5
    for how in (None, "numbered") + BREACHES:
        batch, files, packet = plan("seed.bin", body, how)
        packets = []
        for header, data in files:
            packets.append(header)
            packets += [data[at:at + packet] for at in range(0, len(data), packet)]
        out = struct.pack(">IQ", *batch) + b"".join(struct.pack(">H", len(p)) + p for p in packets)
        with open(os.path.join(outdir, "seed-" + (how or "kept")), "wb") as f:
            f.write(out)


if __name__ == "__main__":
    if len(sys.argv) in (5, 6) and sys.argv[1] == "send":
        send(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) == 6 else None)
    elif len(sys.argv) == 3 and sys.argv[1] in ("receive", "seeds"):
        (receive if sys.argv[1] == "receive" else seeds)(sys.argv[2])
    else:
        sys.exit(__doc__)
