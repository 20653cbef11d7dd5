"""ARDP (version 0) headers as the Python peers and clients write and read them.

A header is its length byte L, then (L - 1) // 2 big-endian 16-bit words: connection id,
sequence, total, received-through, backoff, four more; an even L has one byte of padding.
A datagram whose byte 0 is 0 or 20 or more has no header.
"""
import struct

NO_HEADER_FROM = 20


def encode(length, words):
    """A header of `length` bytes: the length byte, then the words; zero padding."""
    body = b"".join(struct.pack(">H", w & 0xFFFF) for w in words)
    raw = bytes([length]) + body
    return (raw + bytes(length))[:length]


def header(connection_id, seq, total, acknowledged, length=9, backoff=0):
    """A request or reply header (length 9; 11 with the backoff word)."""
    return encode(length, [connection_id, seq, total, acknowledged, backoff])


def parse_header(datagram):
    """(header length, connection id, seq, total, received-through, backoff); bytes a short
    datagram lacks read as 0."""
    length = datagram[0] if datagram else 0
    if length == 0 or length >= NO_HEADER_FROM:
        return (0, 0, 0, 0, 0, 0)
    raw = datagram[:length].ljust(11, b"\0")
    words = struct.unpack(">5H", raw[1:11])
    if length < 11:
        words = words[:4] + (0,)
    return (length,) + words
