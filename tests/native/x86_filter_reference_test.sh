#!/bin/sh
# The x86 branch filter against an implementation written apart from ours, liblzma's (through Python's lzma module):
# the Linux builder's filtered LZMA entry decodes, with liblzma's filter undone, to the packed file; and an entry that
# liblzma encoded through its own filter, put in a setup file in place of ours, is checked and extracted byte for byte
# by the builder's reader (the installer's streaming), and refused once tagged as unfiltered.
#   usage: x86_filter_reference_test.sh NATIVE_PXPACK STUB_EXE
set -eu
. "$(dirname "$0")/script_test.sh"
reference_test x86-filter "$@"
# Code-like bytes: calls and jumps to a few functions, opcodes closer than an instruction apart, targets whose high
# byte is 0x00 or 0xFF and others, and a call cut short by the file's end.
python3 - <<'PY'
import random, struct
r = random.Random(26)
out = bytearray()
while len(out) < 300000:
    pick = r.randrange(16)
    if pick < 5:
        target = r.randrange(48) * 4096
        out += bytes([0xE9 if pick == 0 else 0xE8]) + struct.pack('<I', (target - len(out) - 5) & 0xFFFFFFFF)
    elif pick == 5:
        out += bytes([0xE8, 0xE9, r.choice([0x00, 0xFF, 0x12])])
    elif pick == 6:
        out += bytes([0xE8]) + bytes(r.randrange(256) for _ in range(4))
    else:
        out += bytes([r.choice([0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x5D, 0xC3, 0x89, 0x00, 0xFF])])
out += bytes([0x90, 0xE8, 0x00, 0x00])
open('code.dll', 'wb').write(out)
PY
# One stream for the file (an LX32 entry): the chained form is checked against liblzma apart.
"$pxpack" --compress=lzma --no-chains --stub stub.exe --out built.exe --name "Reference" --version 1 plugins:code.dll \
    >build.log 2>&1 ||
    { cat build.log; echo "FAILED: pxpack --compress=lzma refused"; exit 1; }

python3 - <<'PY'
import lzma, struct, sys, zlib

def fail(why):
    print('FAILED: ' + why)
    sys.exit(1)

def entry_of(image):
    # The trailer ends the file: header offset, directory offset, entry count, magic, version.
    header, directory, count = struct.unpack_from('<iii', image, len(image) - 18)
    if image[-6:] != b'KDZ1.0' or count != 1:
        fail('built.exe does not hold one entry')
    category, offset, size, name_length = struct.unpack_from('<iiii', image, directory)
    crc, tag = struct.unpack_from('<I4s', image, directory + 16 + name_length)
    return directory, offset, size, name_length, crc, tag

def lzma_filters(prefix, x86):
    properties, dictionary = prefix[4], struct.unpack_from('<I', prefix, 5)[0]
    lzma1 = {'id': lzma.FILTER_LZMA1, 'lc': properties % 9, 'lp': properties // 9 % 5, 'pb': properties // 45,
             'dict_size': dictionary}
    return ([{'id': lzma.FILTER_X86}] if x86 else []) + [lzma1]

code = open('code.dll', 'rb').read()
image = open('built.exe', 'rb').read()
directory, offset, size, name_length, crc, tag = entry_of(image)
if tag != b'LX32':
    fail('the code was not packed through the filter (tag %r)' % tag)
stored = image[offset:offset + size]
if struct.unpack_from('<I', stored, 0)[0] != len(code) or crc != zlib.crc32(code):
    fail('the entry does not record the file')
decoded = lzma.decompress(stored[9:], format=lzma.FORMAT_RAW, filters=lzma_filters(stored, True))
if decoded != code:
    fail("liblzma's filter does not give the file back from pxpack's entry")
if lzma.decompress(stored[9:], format=lzma.FORMAT_RAW, filters=lzma_filters(stored, False)) == code:
    fail('the filter changed nothing')

# liblzma's own entry, with the settings pxpack takes, in place of pxpack's: the directory follows it.
settings = {'id': lzma.FILTER_LZMA1, 'preset': 9, 'lc': 3, 'lp': 0, 'pb': 0, 'dict_size': 1 << 20}
stream = lzma.compress(code, format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_X86}, settings])
entry = struct.pack('<IBI', len(code), 3, 1 << 20) + stream
record = bytearray(image[directory:len(image) - 18])
struct.pack_into('<i', record, 8, len(entry))
header = struct.unpack_from('<i', image, len(image) - 18)[0]
for name, tag in (('reference.exe', b'LX32'), ('untagged.exe', b'LZ32')):
    struct.pack_into('<4s', record, 16 + name_length + 4, tag)
    trailer = struct.pack('<iii', header, offset + len(entry), 1) + b'KDZ1.0'
    open(name, 'wb').write(image[:offset] + entry + bytes(record) + trailer)
PY

"$pxpack" --check reference.exe >check.log 2>&1 || { cat check.log; echo "FAILED: --check refused liblzma's entry"; exit 1; }
"$pxpack" --extract reference.exe unpacked >extract.log 2>&1 ||
    { cat extract.log; echo "FAILED: --extract refused liblzma's entry"; exit 1; }
cmp unpacked/Plugins/code.dll code.dll || { echo "FAILED: liblzma's entry did not extract to the file"; exit 1; }
if "$pxpack" --check untagged.exe >untagged.log 2>&1; then
    echo "FAILED: the filtered entry tagged as unfiltered passed the check"; exit 1
fi
grep -q "CRC-32" untagged.log || { cat untagged.log; echo "FAILED: the untagged entry was not refused for its CRC-32"; exit 1; }
echo "the x86 filter agrees with liblzma's both ways"
