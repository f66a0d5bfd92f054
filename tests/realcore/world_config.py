#!/usr/bin/python3
"""Writes the world's sing-box configurations from its addresses.

  world_config.py profile --dns typed|legacy --ca CA.pem --web-dns ADDRESS --check-url URL
                          [--tls TAG=SERVER_NAME] NODE...
      the profile template the backend serves (subscription, locations, config)
  world_config.py node --web-dns ADDRESS [--tls SERVER_NAME --cert CERT --key KEY] NODE
      one node's server

NODE is TAG=ADDRESS=UUID. The profile's outbound of a TLS node trusts the CA given inline, so the
profile carries all it needs.
"""
import argparse
import json
import sys

LOCATIONS = {
    "de-fra": ("Germany", "Frankfurt", "\U0001F1E9\U0001F1EA"),
    "nl-ams": ("Netherlands", "Amsterdam", "\U0001F1F3\U0001F1F1"),
    "fi-hel": ("Finland", "Helsinki", "\U0001F1EB\U0001F1EE"),
}


def parse_node(text):
    parts = text.split("=")
    if len(parts) != 3 or parts[0] not in LOCATIONS:
        raise SystemExit("expected TAG=ADDRESS=UUID with a known tag: " + text)
    return {"tag": parts[0], "address": parts[1], "uuid": parts[2]}


def dns_server(kind, address):
    if kind == "typed":
        return {"type": "udp", "tag": "remote", "server": address, "detour": "proxy"}
    # The form a 1.13 core takes only with ENABLE_DEPRECATED_LEGACY_DNS_SERVERS=true.
    return {"tag": "remote", "address": "udp://" + address, "detour": "proxy"}


def profile(args):
    nodes = [parse_node(n) for n in args.node]
    tls = dict(t.split("=", 1) for t in args.tls)
    tags = [n["tag"] for n in nodes]
    with open(args.ca, encoding="ascii") as f:
        ca = f.read()
    outbounds = [
        {"type": "selector", "tag": "proxy", "outbounds": ["auto"] + tags, "default": "auto"},
        {"type": "urltest", "tag": "auto", "outbounds": tags, "url": args.check_url, "interval": "3m"},
    ]
    for node in nodes:
        outbound = {"type": "vless", "tag": node["tag"], "server": node["address"], "server_port": 443,
                    "uuid": node["uuid"]}
        if node["tag"] in tls:
            outbound["tls"] = {"enabled": True, "server_name": tls[node["tag"]], "certificate": ca}
        outbounds.append(outbound)
    outbounds.append({"type": "direct", "tag": "direct"})
    config = {
        "log": {"level": "info"},
        "dns": {"servers": [dns_server(args.dns, args.web_dns)], "strategy": "prefer_ipv4"},
        "inbounds": [{
            "type": "tun", "tag": "tun-in", "interface_name": "veltvpn0",
            "address": ["172.19.0.1/30", "fdfe:dcba:9876::1/126"],
            "auto_route": True, "strict_route": True,
        }],
        "outbounds": outbounds,
        "route": {
            "rules": [{"action": "sniff"}, {"protocol": "dns", "action": "hijack-dns"}],
            "auto_detect_interface": True,
            "final": "proxy",
        },
    }
    locations = [{"tag": t, "country": LOCATIONS[t][0], "city": LOCATIONS[t][1], "flag": LOCATIONS[t][2]}
                 for t in tags]
    return {"subscription": {"active": True, "plan": "Dev", "expires_in_days": 30},
            "locations": locations, "config": config}


def node_config(args):
    node = parse_node(args.node)
    inbound = {"type": "vless", "tag": "vless-in", "listen": node["address"], "listen_port": 443,
               "users": [{"name": node["tag"], "uuid": node["uuid"]}]}
    if args.tls:
        inbound["tls"] = {"enabled": True, "server_name": args.tls,
                          "certificate_path": args.cert, "key_path": args.key}
    return {
        "log": {"level": "info"},
        "dns": {"servers": [{"type": "udp", "tag": "web", "server": args.web_dns}]},
        "inbounds": [inbound],
        "outbounds": [{"type": "direct", "tag": "direct"}],
        "route": {"default_domain_resolver": "web", "final": "direct"},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("profile")
    p.add_argument("--dns", choices=["typed", "legacy"], default="typed")
    p.add_argument("--ca", required=True)
    p.add_argument("--web-dns", required=True)
    p.add_argument("--check-url", required=True)
    p.add_argument("--tls", action="append", default=[], help="TAG=SERVER_NAME of a node with TLS")
    p.add_argument("node", nargs="+")
    n = sub.add_parser("node")
    n.add_argument("--web-dns", required=True)
    n.add_argument("--tls", help="the server name of a node with TLS")
    n.add_argument("--cert")
    n.add_argument("--key")
    n.add_argument("node")
    args = parser.parse_args()
    document = profile(args) if args.what == "profile" else node_config(args)
    json.dump(document, sys.stdout, indent=2, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
