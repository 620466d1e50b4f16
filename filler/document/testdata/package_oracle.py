#!/usr/bin/python3
"""Builds and reads package files independently of the program: zip archives
through Python's zipfile, Blowfish through python3-cryptography.

  package_oracle.py ecb KEYHEX DATAHEX              -> ciphertext hex
  package_oracle.py pack OUT BUILTIN USERKEY NAME=FILE ...
                    (USERKEY "-" for none; members deflated)
  package_oracle.py unpack IN BUILTIN USERKEY OUTDIR -> member names, one a line
  package_oracle.py zip OUT NAME=FILE ...           plain zip; "NAME/=" adds a folder entry
  package_oracle.py pack-corrupt OUT BUILTIN NAME=FILE ...
                    (members stored; one data byte of the first member flipped)
  package_oracle.py pack-damaged OUT BUILTIN KIND MEMBER NAME=FILE ...
                    (one member damaged; KIND crc: members stored, a data byte
                    flipped; deflate: members deflated, the stream's first byte
                    an invalid block; size: the declared size 10 bytes larger
                    in both headers; local: the local header's signature
                    broken, so that not even the stored bytes can be reached)
  package_oracle.py raw IN BUILTIN USERKEY     -> one line a member: name,
                    method, CRC and SHA-256 of the bytes as stored
  package_oracle.py times IN BUILTIN USERKEY   -> one line a member: the
                    time its entry keeps (YYYY-MM-DD hh:mm:ss, as zip
                    stores it), a tab and its name
  package_oracle.py member BUILTIN USERKEY MEMBER IN ...
                    -> one line a package: "ok" and the member's bytes in
                    hex when the package decrypts and every member's CRC
                    matches (testzip), else "bad" and the reason
"""
import hashlib
import os
import struct
import sys
import io
import warnings
import zipfile

warnings.simplefilter("ignore")
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes


def ecb(key, data, decrypt=False):
    cipher = Cipher(Blowfish(key), modes.ECB())
    ctx = cipher.decryptor() if decrypt else cipher.encryptor()
    return ctx.update(data) + ctx.finalize()


def key_bytes(text):
    return text.encode("cp1252")


def header(kind):
    return b"\x00\x10PXTP:" + (b"P" if kind == 2 else b"U") + b"P" + b"\x00" * 7


def make_zip(members, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for member in members:
            name, path = member.split("=", 1)
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name), b"")
                continue
            with open(path, "rb") as f:
                z.writestr(name, f.read())
    return buf.getvalue()


def encrypt(out, builtin, user, data):
    n = 8 - len(data) % 8
    payload = ecb(key_bytes(builtin), data + bytes([n]) * n)
    if user != "-":
        payload = ecb(key_bytes(user), payload)
    with open(out, "wb") as f:
        f.write(header(2 if user != "-" else 1) + payload)


def pack(out, builtin, user, members):
    encrypt(out, builtin, user, make_zip(members))


def pack_corrupt(out, builtin, members):
    data = bytearray(make_zip(members, zipfile.ZIP_STORED))
    # The first member's data follow its 30-byte local header and its name.
    name_length = data[26] | (data[27] << 8)
    extra_length = data[28] | (data[29] << 8)
    data[30 + name_length + extra_length] ^= 0x55
    encrypt(out, builtin, "-", bytes(data))


def pack_damaged(out, builtin, kind, member, members):
    method = zipfile.ZIP_DEFLATED if kind == "deflate" else zipfile.ZIP_STORED
    data = bytearray(make_zip(members, method))
    info = zipfile.ZipFile(io.BytesIO(bytes(data))).getinfo(member)
    local = info.header_offset
    name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
    start = local + 30 + name_length + extra_length
    if kind == "crc":
        data[start] ^= 0x55
    elif kind == "deflate":
        data[start] = 0xFF  # final block of the reserved type 3
    elif kind == "size":
        struct.pack_into("<I", data, local + 22, info.file_size + 10)
        at = data.find(b"PK\x01\x02")
        while at >= 0:
            n, e, c = struct.unpack_from("<HHH", data, at + 28)
            if data[at + 46:at + 46 + n] == member.encode("utf-8"):
                struct.pack_into("<I", data, at + 24, info.file_size + 10)
            at = data.find(b"PK\x01\x02", at + 46 + n + e + c)
    elif kind == "local":
        data[local] = ord("X")
    else:
        sys.exit("unknown damage")
    encrypt(out, builtin, "-", bytes(data))


def decrypt(path, builtin, user):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\x00\x10" or data[2:7] != b"PXTP:" or data[8:9] != b"P" or data[9:16] != b"\x00" * 7:
        sys.exit("bad header")
    payload = data[16:]
    if data[7:8] == b"P":
        payload = ecb(key_bytes(user), payload, True)
    elif data[7:8] != b"U":
        sys.exit("bad key letter")
    plain = ecb(key_bytes(builtin), payload, True)
    n = plain[-1]
    if not 1 <= n <= 8 or plain[-n:] != bytes([n]) * n:
        sys.exit("bad padding")
    return plain[:-n]


def raw(path, builtin, user):
    data = decrypt(path, builtin, user)
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for info in z.infolist():
            local = info.header_offset
            name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
            start = local + 30 + name_length + extra_length
            stored = data[start:start + info.compress_size]
            print("%s %d %08x %s" % (info.filename, info.compress_type, info.CRC, hashlib.sha256(stored).hexdigest()))


def times(path, builtin, user):
    with zipfile.ZipFile(io.BytesIO(decrypt(path, builtin, user))) as z:
        for info in z.infolist():
            print("%04d-%02d-%02d %02d:%02d:%02d\t%s" % (info.date_time + (info.filename,)))


def unpack(path, builtin, user, outdir):
    plain = decrypt(path, builtin, user)
    with zipfile.ZipFile(io.BytesIO(plain)) as z:
        if z.testzip() is not None:
            sys.exit("bad crc")
        for info in z.infolist():
            print(info.filename)
            if not info.is_dir():
                target = os.path.join(outdir, info.filename)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(z.read(info))


def member(builtin, user, name, paths):
    for path in paths:
        try:
            with zipfile.ZipFile(io.BytesIO(decrypt(path, builtin, user))) as z:
                broken = z.testzip()
                if broken is not None:
                    print("bad crc of " + broken)
                else:
                    print("ok " + z.read(name).hex())
        except SystemExit as e:
            print("bad %s" % e)
        except Exception as e:
            print("bad %s" % type(e).__name__)


def main():
    cmd = sys.argv[1]
    if cmd == "ecb":
        print(ecb(bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])).hex())
    elif cmd == "pack":
        pack(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif cmd == "zip":
        with open(sys.argv[2], "wb") as f:
            f.write(make_zip(sys.argv[3:]))
    elif cmd == "pack-corrupt":
        pack_corrupt(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif cmd == "pack-damaged":
        pack_damaged(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    elif cmd == "raw":
        raw(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "times":
        times(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "member":
        member(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif cmd == "unpack":
        unpack(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
