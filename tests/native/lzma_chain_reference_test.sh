#!/bin/sh
# LZMA chains against a decoder written apart from ours, liblzma's raw LZMA2 decoder (through Python's lzma module):
# each chain of the Linux builder's setup file, its entries' chunks joined and ended, decodes to its files joined
# (each filtered entry's file through the x86 filter, started afresh), every entry's chunks give exactly its size, and
# each file's CRC-32 is recorded. Also: a run of files large enough to share between two processors is cut into two
# chains where the halves cost little more than one chain, and kept whole where they would cost much more (the
# second half would code again what the first holds), --no-chains writes none, a lone file takes whichever of its
# chain and its own stream is smaller, and a build gives the same bytes each time.
#   usage: lzma_chain_reference_test.sh NATIVE_PXPACK STUB_EXE
set -eu
. "$(dirname "$0")/script_test.sh"
reference_test lzma-chain "$@"
mkdir small large pairs
# Files that share much (catalogues of one text in a few languages), machine code for the filter, noise that no coder
# shrinks (stored chunks, more than one), a one-byte file; and four large texts that together reach the size at
# which a run is tried in two halves for two processors: in pairs (the first two of one block, the last two of
# another), and all of one block.
python3 - <<'PY'
import random, struct
r = random.Random(34)
words = [''.join(r.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(r.randrange(3, 9))) for _ in range(900)]
for n, lang in enumerate(['de', 'fr', 'it', 'nl']):
    lines = ['msgid "%s"\nmsgstr "%s %s"\n' % (w, w[::-1], lang) for w in words]
    r.shuffle(lines[n * 50:n * 50 + 100])
    open('small/%s.lng' % lang, 'w').write(''.join(lines))
code = bytearray()
while len(code) < 200000:
    pick = r.randrange(12)
    if pick < 4:
        code += bytes([0xE8]) + struct.pack('<I', (r.randrange(40) * 4096 - len(code) - 5) & 0xFFFFFFFF)
    else:
        code += bytes([r.choice([0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x5D, 0xC3, 0x89, 0x00])])
open('small/code.dll', 'wb').write(code)
open('small/noise.bin', 'wb').write(bytes(r.randrange(256) for _ in range(150000)))
open('small/one.txt', 'wb').write(b'x')
# Made of one block repeated, so that the encoder, which finds the longest matches everywhere, goes through them fast.
# The two blocks share no words, so that a half finds nothing in the other.
vocabularies = [[''.join(r.choice(letters) for _ in range(r.randrange(3, 9))) for _ in range(900)]
                for letters in ('abcdefghijklm', 'nopqrstuvwxyz')]
blocks = [''.join('%s %d\n' % (r.choice(v), r.randrange(1000)) for _ in range(6000)).encode() for v in vocabularies]
for n in range(4):
    open('large/%d.txt' % n, 'wb').write((b'part %d\n' % n + blocks[0] * 60)[:2300000])
    open('pairs/%d.txt' % n, 'wb').write((b'part %d\n' % n + blocks[n // 2] * 60)[:2300000])
PY
build() {
    out=$1
    shift
    "$pxpack" --compress=lzma "$@" --stub stub.exe --out "$out" --name "Chains" --version 1 >"$out.log" 2>&1 ||
        { cat "$out.log"; echo "FAILED: pxpack --compress=lzma $* refused"; exit 1; }
}
small="languages:small/de.lng languages:small/fr.lng plugins:small/code.dll root:small/noise.bin languages:small/it.lng
    root:small/one.txt languages:small/nl.lng"
build chained.exe $small
build again.exe $small
cmp chained.exe again.exe || { echo "FAILED: two builds of the same files differ"; exit 1; }
build streams.exe --no-chains $small
build lone.exe help:small/de.lng
build large.exe help:large/0.txt help:large/1.txt help:large/2.txt help:large/3.txt
build pairs.exe help:pairs/0.txt help:pairs/1.txt help:pairs/2.txt help:pairs/3.txt

python3 - <<'PY'
import lzma, struct, sys, zlib

def fail(why):
    print('FAILED: ' + why)
    sys.exit(1)

def entries(path):
    image = open(path, 'rb').read()
    header, directory, count = struct.unpack_from('<iii', image, len(image) - 18)
    found = []
    at = directory
    for _ in range(count):
        category, offset, size, name_length = struct.unpack_from('<iiii', image, at)
        name = image[at + 16:at + 16 + name_length].decode()
        crc, tag = struct.unpack_from('<I4s', image, at + 16 + name_length)
        found.append((name, tag, crc, image[offset:offset + size]))
        at += 24 + name_length
    return found

def chunks(stored):
    """The entry's chunks, checked: whole chunks within the format's bounds that give exactly its decoded size."""
    size = struct.unpack_from('<I', stored, 0)[0]
    at, got, opened = 9, 0, None
    while got < size:
        if at >= len(stored):
            fail('an entry ends before its chunks give its size')
        control = stored[at]
        if control in (1, 2):
            length = (stored[at + 1] << 8 | stored[at + 2]) + 1
            resets = control == 1
            at += 3 + length
        elif control & 0x80:
            length = ((control & 0x1F) << 16 | stored[at + 1] << 8 | stored[at + 2]) + 1
            packed = (stored[at + 3] << 8 | stored[at + 4]) + 1
            reset = control >> 5 & 3
            resets = reset == 3
            if reset >= 2 and stored[at + 5] != stored[4]:
                fail('a chunk names properties other than its prefix')
            at += 5 + (reset >= 2) + packed
        else:
            fail('control byte %#x inside an entry' % control)
        if opened is None:
            opened = resets
        elif resets:
            fail('a chunk inside an entry empties the dictionary')
        got += length
    if got != size or at != len(stored):
        fail('the chunks give %d bytes in %d, the entry records %d in %d' % (got, at, size, len(stored)))
    return stored[9:], opened

def unfiltered(data):
    raw = [{'id': lzma.FILTER_LZMA2, 'preset': 0}]
    return lzma.decompress(lzma.compress(data, format=lzma.FORMAT_RAW, filters=raw), format=lzma.FORMAT_RAW,
                           filters=[{'id': lzma.FILTER_X86}] + raw)

def chains_of(path, files):
    """Decodes every chain with liblzma; checks each entry against its file; the chains' entry names."""
    found = entries(path)
    if [name for name, _, _, _ in found] != [name for name, _ in files]:
        fail('%s: the records are not the files in the order given' % path)
    chains, current = [], None
    for (name, tag, crc, stored), (_, data) in zip(found, files):
        if crc != zlib.crc32(data):
            fail('%s: %s records CRC-32 %08x, the file has %08x' % (path, name, crc, zlib.crc32(data)))
        if tag not in (b'CZ32', b'CX32'):
            current = None
            continue
        # A chain starts where an entry's first chunk empties the dictionary; any other entry continues the one before.
        body, opens = chunks(stored)
        if not opens and current is None:
            fail('%s: %s continues no chain' % (path, name))
        if opens:
            current = {'names': [], 'body': b'', 'parts': [], 'prefix': stored[4:9]}
            chains.append(current)
        if stored[4:9] != current['prefix']:
            fail('%s: %s names other properties than its chain' % (path, name))
        current['names'].append(name)
        current['body'] += body
        current['parts'].append((tag, data))
    for chain in chains:
        dictionary = struct.unpack_from('<I', chain['prefix'], 1)[0]
        total = sum(len(data) for _, data in chain['parts'])
        if dictionary != max(4096, (total + 15) // 16 * 16):
            fail('%s: a chain of %d bytes names a dictionary of %d' % (path, total, dictionary))
        decoded = lzma.decompress(chain['body'] + b'\0', format=lzma.FORMAT_RAW,
                                  filters=[{'id': lzma.FILTER_LZMA2, 'dict_size': dictionary}])
        at = 0
        for tag, data in chain['parts']:
            piece = decoded[at:at + len(data)]
            at += len(data)
            if (unfiltered(piece) if tag == b'CX32' else piece) != data:
                fail('%s: liblzma does not decode the chain %s to its files' % (path, chain['names']))
        if at != len(decoded):
            fail('%s: the chain %s decodes to more than its files' % (path, chain['names']))
    return chains, found

small = [('de.lng', 'small/de.lng'), ('fr.lng', 'small/fr.lng'), ('code.dll', 'small/code.dll'),
         ('noise.bin', 'small/noise.bin'), ('it.lng', 'small/it.lng'), ('one.txt', 'small/one.txt'),
         ('nl.lng', 'small/nl.lng')]
small = [(name, open(path, 'rb').read()) for name, path in small]
chains, found = chains_of('chained.exe', small)
if [c['names'] for c in chains] != [[name for name, _ in small]]:
    fail('the small files are not one chain: %s' % [c['names'] for c in chains])
if dict((name, tag) for name, tag, _, _ in found)['code.dll'] != b'CX32':
    fail('the machine code did not go through the filter')
streams, found = chains_of('streams.exe', small)
if streams or not {b'LZ32', b'LX32'} >= {tag for _, tag, _, _ in found if tag not in (b'CR32',)}:
    fail('--no-chains wrote chained entries: %s' % [tag for _, tag, _, _ in found])
# The catalogues after the first repeat most of it: in a chain they take a fraction of their own streams.
own = sum(len(stored) for name, _, _, stored in entries('streams.exe') if name.endswith('.lng'))
shared = sum(len(stored) for name, _, _, stored in entries('chained.exe') if name.endswith('.lng'))
if shared * 2 > own:
    fail('the catalogues take %d bytes in the chain, %d in streams of their own' % (shared, own))
lone, found = chains_of('lone.exe', small[:1])
if found[0][1] not in (b'CZ32', b'LZ32'):
    fail('a lone text file took tag %r' % found[0][1])
for folder, expected in (('pairs', [['0.txt', '1.txt'], ['2.txt', '3.txt']]),
                         ('large', [['0.txt', '1.txt', '2.txt', '3.txt']])):
    files = [('%d.txt' % n, open('%s/%d.txt' % (folder, n), 'rb').read()) for n in range(4)]
    chains, found = chains_of(folder + '.exe', files)
    if [c['names'] for c in chains] != expected:
        fail('the files of %s are not the chains %s: %s' % (folder, expected, [c['names'] for c in chains]))
PY
echo "liblzma decodes every chain to its files"
