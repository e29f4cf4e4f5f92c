#!/usr/bin/env python3
"""A device on UDP loopback that answers SNMP printer queries badly.

Prints its port on the first line of standard output, then serves until it
is terminated. To every SNMPv2c GET it first sends a message whose PDU type
is no SNMP type at all, then a well-formed answer with the model, serial
number and device ID given on the command line (any length, any bytes
given as UTF-8), bound to the request's own identifiers.
"""
import argparse
import socket
import sys

MODEL_OID = "1.3.6.1.2.1.25.3.2.1.3.1"
SERIAL_OID = "1.3.6.1.2.1.43.5.1.1.17.1"
DEVICE_ID_OID = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1"


def tlv(tag, content):
    size = len(content)
    if size < 0x80:
        return bytes([tag, size]) + content
    octets = size.to_bytes((size.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(octets)]) + octets + content


def integer(value):
    return tlv(0x02, value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True))


def oid(text):
    parts = [int(p) for p in text.split(".")]
    body = bytearray([40 * parts[0] + parts[1]])
    for part in parts[2:]:
        chunk = [part & 0x7F]
        part >>= 7
        while part:
            chunk.insert(0, 0x80 | (part & 0x7F))
            part >>= 7
        body += bytes(chunk)
    return tlv(0x06, bytes(body))


def read_tlv(data, at):
    tag, size = data[at], data[at + 1]
    at += 2
    if size & 0x80:
        count = size & 0x7F
        size = int.from_bytes(data[at:at + count], "big")
        at += count
    return tag, data[at:at + size], at + size


def parse_request(data):
    """(community, request id) of a GET, or None."""
    tag, message, _ = read_tlv(data, 0)
    if tag != 0x30:
        return None
    _, _, at = read_tlv(message, 0)  # version
    tag, community, at = read_tlv(message, at)
    tag, pdu, _ = read_tlv(message, at)
    if tag != 0xA0:
        return None
    _, request_id, _ = read_tlv(pdu, 0)
    return community, int.from_bytes(request_id, "big", signed=True)


def message(community, pdu_tag, request_id, bindings):
    varbinds = b"".join(tlv(0x30, oid(name) + tlv(0x04, value)) for name, value in bindings)
    pdu = tlv(pdu_tag, integer(request_id) + integer(0) + integer(0) + tlv(0x30, varbinds))
    return tlv(0x30, integer(1) + tlv(0x04, community) + pdu)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--serial", required=True)
    parser.add_argument("--device-id", required=True)
    args = parser.parse_args()
    bindings = [(MODEL_OID, args.model.encode()), (SERIAL_OID, args.serial.encode()),
                (DEVICE_ID_OID, args.device_id.encode())]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    print(server.getsockname()[1], flush=True)
    while True:
        data, sender = server.recvfrom(65536)
        try:
            request = parse_request(data)
        except (IndexError, ValueError):
            request = None
        if request is None:
            continue
        community, request_id = request
        server.sendto(message(community, 0xAF, request_id, bindings), sender)
        server.sendto(message(community, 0xA2, request_id, bindings), sender)


if __name__ == "__main__":
    sys.exit(main())
