#!/usr/bin/env python3
# Writes chains of LZMA entries coded by liblzma (Python's lzma module), a coder written apart from the installer's:
# its raw LZMA2 output, split at chunk boundaries into entries, with the files liblzma decodes them to.
#   usage: make_lzma_chains.py OUTPUT
# The file: a 32-bit count of chains; each chain: its name (a byte of length, then the text), its dictionary size
# (32 bits), properties byte, whether its entries are filtered (a byte), its entry count (32 bits), and each entry:
# its decoded size, its chunks (a 32-bit length, then the bytes), its file (a 32-bit length, then the bytes).
# Numbers are little-endian.
import lzma, random, struct, sys

def lzma2(data, dictionary, preset):
    filters = [{'id': lzma.FILTER_LZMA2, 'preset': preset, 'dict_size': dictionary, 'lc': 3, 'lp': 0, 'pb': 2}]
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    if raw[-1] != 0:
        sys.exit('liblzma did not end its stream with an end chunk')
    # Decoded by liblzma with the end chunk, as the chain's entries are decoded one after another.
    if lzma.decompress(raw, format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA2, 'dict_size': dictionary}]) != data:
        sys.exit('liblzma does not decode its own stream')
    return raw[:-1]

def chunks_of(raw):
    at, chunks = 0, []
    while at < len(raw):
        control = raw[at]
        if control in (1, 2):
            unpacked = (raw[at + 1] << 8 | raw[at + 2]) + 1
            length = 3 + unpacked
        elif control >= 0x80:
            unpacked = ((control & 0x1F) << 16 | raw[at + 1] << 8 | raw[at + 2]) + 1
            length = (6 if control >= 0xC0 else 5) + (raw[at + 3] << 8 | raw[at + 4]) + 1
        else:
            sys.exit('liblzma wrote control %#x inside its stream' % control)
        chunks.append((raw[at:at + length], unpacked))
        at += length
    return chunks

def x86_decoded(data):
    # liblzma's filter undone on bytes alone: their LZMA2 coding decoded through the filter.
    coded = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA2}])
    return lzma.decompress(coded, format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_X86}, {'id': lzma.FILTER_LZMA2}])

def words(r, count, vocabulary):
    return b' '.join(r.choice(vocabulary) for _ in range(count))

def code(r, size):
    out = bytearray()
    while len(out) < size:
        pick = r.randrange(12)
        if pick < 4:
            out += bytes([0xE8 if pick else 0xE9]) + struct.pack('<I', (r.randrange(40) * 4096 - len(out)) & 0xFFFFFFFF)
        else:
            out += bytes([r.choice([0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x5D, 0xC3, 0x89, 0x00, 0xFF])])
    return bytes(out[:size])

def chain(name, data, dictionary, preset, groups, filtered=False):
    chunks = chunks_of(lzma2(data, dictionary, preset))
    entries, at = [], 0
    for index, count in enumerate(groups):
        if at >= len(chunks):
            break
        taken = chunks[at:at + count] if index < len(groups) - 1 else chunks[at:]
        at += len(taken)
        size = sum(unpacked for _, unpacked in taken)
        decoded_at = sum(unpacked for _, unpacked in chunks[:at - len(taken)])
        decoded = data[decoded_at:decoded_at + size]
        entries.append((size, b''.join(bytes_ for bytes_, _ in taken), x86_decoded(decoded) if filtered else decoded))
    if at < len(chunks):
        sys.exit('chain %s: chunks left over' % name)
    out = struct.pack('<B', len(name)) + name.encode() + struct.pack('<IBBI', dictionary, 93, filtered, len(entries))
    for size, bytes_, file in entries:
        out += struct.pack('<II', size, len(bytes_)) + bytes_ + struct.pack('<I', len(file)) + file
    return out, [bytes_[0] for bytes_, _ in chunks]

r = random.Random(34)
vocabulary = [bytes(r.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(r.randrange(2, 9))) for _ in range(3000)]
text = words(r, 10000, vocabulary)
digits = bytes(r.choice(b'0123456789abcdef') for _ in range(150000))
noise = bytes(r.randrange(256) for _ in range(140000))
# Stored chunks (the noise) start the first chain; LZMA chunks that reach back across entries follow, and bytes of
# its start come again at its end, far behind. The second's ring is the smallest, so it wraps again and again.
chains = [
    chain('stored first, then LZMA', noise + digits + text + digits[:40000], 1 << 20, 6, [1, 2, 1]),
    chain('LZMA first, a ring of 4 KiB', text + digits + noise[:20000] + text, 1 << 12, 1, [1, 1, 1]),
    chain('filtered code', code(r, 300000), 1 << 16, 6, [1, 1, 1], filtered=True),
]
controls = set(c for _, cs in chains for c in cs)
for wanted, what in ((0x01, 'a stored chunk that empties the dictionary'), (0x02, 'a stored chunk'),
                     (0xE0, 'a chunk that empties the dictionary'), (0x80, 'an LZMA chunk that keeps the state')):
    if not any(c == wanted or (wanted == 0xE0 and c >= 0xE0) or (wanted == 0x80 and 0x80 <= c < 0xA0) for c in controls):
        sys.exit('no chain holds ' + what)
with open(sys.argv[1], 'wb') as out:
    out.write(struct.pack('<I', len(chains)) + b''.join(data for data, _ in chains))
