#!/usr/bin/env python3
"""Traffic for the kill-switch namespace test; every wait is bounded.

serve PORT SECONDS        TCP on all addresses answering "ok", and UDP 67 answering DHCP-port probes
tcp HOST PORT [MARK]      exit 0 when a connection (with the socket mark MARK) gets "ok" back
dhcp HOST                 exit 0 when a datagram from port 68 to HOST:67 gets an answer
dns SECONDS LOG           UDP 53 on all addresses: writes each name asked to LOG (made once listening) and
                          answers that no such name exists
"""
import select, socket, sys, time

def serve(port, seconds):
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind(("0.0.0.0", port))
    tcp.listen(16)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("0.0.0.0", 67))
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([tcp, udp], [], [], 0.2)
        for s in ready:
            if s is tcp:
                conn, _ = tcp.accept()
                conn.settimeout(1)
                try:
                    conn.recv(16)
                    conn.sendall(b"ok")
                except OSError:
                    pass
                conn.close()
            else:
                data, peer = udp.recvfrom(512)
                udp.sendto(b"offer", peer)

def tcp(host, port, mark):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if mark:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_MARK, mark)
    s.settimeout(1.5)
    try:
        s.connect((host, port))
        s.sendall(b"hi")
        return 0 if s.recv(16) == b"ok" else 1
    except OSError:
        return 1

def dhcp(host):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", 68))
    s.settimeout(1.5)
    try:
        s.sendto(b"discover", (host, 67))
        return 0 if s.recvfrom(512)[0] == b"offer" else 1
    except OSError:
        return 1

def question(data):
    """The name asked in a DNS query and where its question ends, or (None, 0)."""
    labels, at = [], 12
    try:
        while data[at] != 0:
            labels.append(data[at + 1:at + 1 + data[at]].decode("ascii", "replace"))
            at += 1 + data[at]
    except IndexError:
        return None, 0
    return ".".join(labels), at + 5

def dns(seconds, log):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("0.0.0.0", 53))
    open(log, "w").close()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([udp], [], [], 0.2)
        if not ready:
            continue
        data, peer = udp.recvfrom(512)
        name, end_of_question = question(data)
        if name is None:
            continue
        with open(log, "a") as f:
            f.write(name + "\n")
        # The same id, a response with "no such name", the question and nothing else.
        udp.sendto(data[:2] + b"\x81\x83\x00\x01" + bytes(6) + data[12:end_of_question], peer)

if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "serve":
        serve(int(sys.argv[2]), float(sys.argv[3]))
    elif mode == "tcp":
        sys.exit(tcp(sys.argv[2], int(sys.argv[3]), int(sys.argv[4], 0) if len(sys.argv) > 4 else 0))
    elif mode == "dhcp":
        sys.exit(dhcp(sys.argv[2]))
    elif mode == "dns":
        dns(float(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(2)
