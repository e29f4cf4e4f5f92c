#!/usr/bin/env python3
"""Independent decoder of print jobs: splits a job file into its ULVO
documents and its raster stream, checks every document with an XML parser,
and decodes the raster stream back into plane rows.

Written from the format tables (escape sequences, PackBits, delta row and
sgrc codes), not from the generator's code.

    decode_job.py JOB OUTDIR

Writes OUTDIR/summary.json and one file per section and plane,
"s<section>_p<plane>.bin", holding the decoded rows one after the other,
each padded to the longest row of that plane with the blank byte (0xFF for
colour space 2, else 0x00). Exits with status 1 and a message on stderr
(and in OUTDIR/error.txt) when anything in the job is malformed.
"""

import json
import os
import re
import sys
import xml.etree.ElementTree as ET

ESC = 0x1B

# Plane identifiers of the raster configuration command, in the order the
# planes of a row are sent.
PLANE_ORDER = [9, 10, 5, 6, 7, 8, 11, 12, 13, 14, 2, 3, 4, 16, 128]


class DecodeError(Exception):
    pass


def local_name(tag):
    return tag.rsplit('}', 1)[-1]


# ---------------------------------------------------------------- documents

def document_end(data, start):
    """End offset of the XML document that begins at `start`."""
    decl_end = data.find(b'?>', start)
    if decl_end < 0:
        raise DecodeError('unterminated XML declaration at %d' % start)
    match = re.compile(rb'<([A-Za-z_][\w.:-]*)').search(data, decl_end + 2)
    if not match:
        raise DecodeError('no root element at %d' % start)
    closing = b'</' + match.group(1) + b'>'
    end = data.find(closing, match.end())
    if end < 0:
        raise DecodeError('root element not closed at %d' % start)
    return end + len(closing)


def parse_document(text, offset):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        raise DecodeError('document at %d is not well-formed XML: %s' % (offset, error))
    values = {}
    for element in root.iter():
        values.setdefault(local_name(element.tag), element.text or '')
    return values


# ---------------------------------------------------------------- raster

def tokenise(raster):
    """Yields (offset, kind, group, value, terminator, data)."""
    i = 0
    n = len(raster)
    while i < n:
        if raster[i] != ESC or i + 1 >= n:
            raise DecodeError('raster byte %d is not an escape sequence' % i)
        start = i
        c = chr(raster[i + 1])
        if c == 'E':
            yield (start, 'E', '', '', '', b'')
            i += 2
            continue
        if c not in '*$%&':
            raise DecodeError('unknown escape %r at %d' % (c, i))
        j = i + 2
        group = ''
        if j < n and 0x61 <= raster[j] <= 0x7A:
            group = chr(raster[j])
            j += 1
        k = j
        if k < n and raster[k] in b'+-':
            k += 1
        while k < n and 0x30 <= raster[k] <= 0x39:
            k += 1
        if k >= n or not 0x41 <= raster[k] <= 0x5A:
            raise DecodeError('escape at %d has no terminator' % start)
        value = raster[j:k].decode()
        terminator = chr(raster[k])
        i = k + 1
        data = b''
        if (c, group, terminator) in (('*', 'b', 'W'), ('*', 'b', 'V'), ('$', 'b', 'W'), ('$', 'v', 'W')):
            count = int(value)
            if count < 0 or i + count > n:
                raise DecodeError('data of escape at %d runs past the raster' % start)
            data = raster[i:i + count]
            i += count
        yield (start, c, group, value, terminator, data)


def raster_length(data, start):
    """Length of a raster stream written without documents, from `start` to
    the universal exit that follows its end-of-job command."""
    ended = False
    for offset, kind, group, value, terminator, _ in tokenise_prefix(data, start):
        if kind == '$' and group == '' and terminator == 'E':
            ended = True
        elif ended and kind == '%' and value == '-12345' and terminator == 'X':
            return offset - start + 9
    raise DecodeError('raster stream at %d does not end' % start)


def tokenise_prefix(data, start):
    """Tokenises data[start:] as raster, stopping quietly where documents
    resume."""
    view = data[start:]
    for token in tokenise(view):
        yield (token[0] + start,) + token[1:]
        if token[1] == '%' and token[3] == '-12345' and token[4] == 'X':
            following = start + token[0] + 9
            if data.startswith(b'<?xml', following):
                return


def unpackbits(data):
    out = bytearray()
    i = 0
    while i < len(data):
        h = data[i]
        i += 1
        if h < 128:
            if i + h + 1 > len(data):
                raise DecodeError('PackBits literal runs past its data')
            out += data[i:i + h + 1]
            i += h + 1
        elif h > 128:
            if i >= len(data):
                raise DecodeError('PackBits repeat without its byte')
            out += bytes([data[i]]) * (257 - h)
            i += 1
    return bytes(out)


def undelta(data, seed):
    out = bytearray(seed or b'')
    pos = 0
    i = 0
    while i < len(data):
        command = data[i]
        i += 1
        count = (command >> 5) + 1
        offset = command & 31
        if offset == 31:
            while True:
                if i >= len(data):
                    raise DecodeError('delta row offset runs past its data')
                extra = data[i]
                i += 1
                offset += extra
                if extra != 255:
                    break
        pos += offset
        if i + count > len(data):
            raise DecodeError('delta row replacement runs past its data')
        if len(out) < pos + count:
            out += bytes(pos + count - len(out))
        out[pos:pos + count] = data[i:i + count]
        i += count
        pos += count
    return bytes(out)


BYTE_BITS = [format(value, '08b') for value in range(256)]

# Literal class codes, by their bits: class k carries k extra bits.
LITERAL_CLASSES = {'101': 0, '01': 1, '00': 2, '111': 3, '100': 4, '1101': 5, '11001': 6, '11000': 7}


class BitReader:
    """The row's bits, most significant first, as a text of '0' and '1'."""

    def __init__(self, data):
        self.bits = ''.join(BYTE_BITS[byte] for byte in data)
        self.pos = 0

    def read(self, count):
        end = self.pos + count
        if end > len(self.bits):
            raise DecodeError('sgrc data ends inside a code')
        value = int(self.bits[self.pos:end], 2) if count else 0
        self.pos = end
        return value

    def take(self, prefix):
        """Consumes `prefix` when the next bits are exactly it."""
        if self.bits.startswith(prefix, self.pos):
            self.pos += len(prefix)
            return True
        return False

    def run_length(self):
        # 0000000 is 0; else k zeros, then the k + 1 bits of the count.
        one = self.bits.find('1', self.pos, self.pos + 7)
        if one < 0:
            if self.pos + 7 > len(self.bits):
                raise DecodeError('sgrc data ends inside a run length')
            self.pos += 7
            return 0
        zeros = one - self.pos
        self.pos = one
        return self.read(zeros + 1)

    def literal_class(self):
        for length in (2, 3, 4, 5):
            code = self.bits[self.pos:self.pos + length]
            if code in LITERAL_CLASSES:
                self.pos += length
                return LITERAL_CLASSES[code]
        raise DecodeError('bad sgrc literal class')


def unsgrc(data, seed):
    bits = BitReader(data)
    out = bytearray()
    previous = 0

    def copy(count):
        nonlocal previous
        if seed is None or len(seed) < len(out) + count:
            raise DecodeError('sgrc copy beyond the seed row')
        out.extend(seed[len(out):len(out) + count])
        if count:
            previous = out[-1]

    while True:
        if bits.take('1'):
            k = bits.literal_class()
            extra = bits.read(k)
            if k == 0:
                delta = 0
            elif extra >> (k - 1):
                delta = extra
            else:
                delta = extra - ((1 << k) - 1)
            previous = (previous + delta) & 0xFF
            out.append(previous)
        elif bits.take('01'):
            copy(bits.run_length())
        elif bits.take('001'):
            out.extend(bytes([previous]) * bits.run_length())
        elif bits.take('0001'):
            high = bits.run_length() * 128
            if bits.take('01'):
                copy(high + bits.run_length())
            elif bits.take('001'):
                out.extend(bytes([previous]) * (high + bits.run_length()))
            else:
                raise DecodeError('bad sgrc token after a long-run prefix')
        elif bits.take('00000'):
            break
        elif bits.pos + 5 > len(bits.bits):
            raise DecodeError('sgrc data ends inside a code')
        else:
            raise DecodeError('unused sgrc code 00001')
    used = (bits.pos + 7) // 8
    if used != len(data):
        raise DecodeError('sgrc row has %d bytes after its end code' % (len(data) - used))
    if '1' in bits.bits[bits.pos:]:
        raise DecodeError('sgrc padding bits are not zero')
    return bytes(out)


def plane_layout(config):
    """Plane identifiers and depths, in row order, from a raster
    configuration command."""
    space, planes = config[0], config[1]
    depths = {}
    body = config[2:]
    if len(config) == 10 and body[0] == 0:
        for plane_id, depth in zip((2, 3, 4, 5, 6, 7, 8), body[1:]):
            depths[plane_id] = depth
    else:
        if len(body) % 2:
            raise DecodeError('raster configuration of odd length')
        for index in range(0, len(body), 2):
            depths[body[index]] = body[index + 1]
    order = [plane_id for plane_id in PLANE_ORDER if depths.get(plane_id, 0) >= 1][:planes]
    return space, planes, [(plane_id, depths[plane_id]) for plane_id in order]


class Section:
    def __init__(self, index, config):
        self.index = index
        self.config = config
        self.space, self.plane_count, self.layout = plane_layout(config)
        self.blank = 0xFF if self.space == 2 else 0x00
        self.resolution = None
        self.before_raster = []
        self.initial_method = None
        self.methods = set()
        self.rows = []          # list of rows, each a list of plane byte strings (None: blank)
        self.ended = False

    def split(self):
        # 16-bit samples of an RGB sgrc image travel as high and low bytes.
        return (self.space == 2 and self.plane_count == 3 and self.initial_method == 4
                and any(depth > 8 for _, depth in self.layout))


def decode_raster(raster, out_dir):
    sections = []
    tables = []
    section = None
    last_config = None
    in_raster = False
    method = 0
    seeds = {}
    row = []
    stream_started = False
    stream_ended = False
    closed = False

    def decode_part(data, seed):
        if method == 0:
            return bytes(data)
        if method == 2:
            return unpackbits(data)
        if method == 3:
            return undelta(data, seed)
        if method == 4:
            return unsgrc(data, seed)
        raise DecodeError('unknown compression method %d' % method)

    pending_high = None
    for offset, kind, group, value, terminator, data in tokenise(raster):
        if closed:
            raise DecodeError('raster continues after its final exit at %d' % offset)
        if kind == '%' and value == '-12345' and terminator == 'X':
            if stream_ended:
                closed = True
            elif stream_started:
                raise DecodeError('universal exit inside the raster stream at %d' % offset)
            continue
        if kind == '%' and value == '0' and terminator == 'A':
            continue
        if kind == 'E':
            stream_started = True
            continue
        if not stream_started:
            raise DecodeError('raster command before the stream start at %d' % offset)
        if kind == '$' and group == '' and terminator == 'E':
            if in_raster:
                raise DecodeError('end of job inside raster data')
            stream_ended = True
            continue
        if kind == '$' and group == 'b' and terminator == 'W':
            tables.append(len(data))
            continue
        if kind == '$' and group == 'v' and terminator == 'W':
            last_config = bytes(data)
            section = Section(len(sections), last_config)
            sections.append(section)
            continue
        if (kind, group, terminator) in (('*', 't', 'R'), ('$', 'r', 'X'), ('$', 'r', 'Y')):
            if section is None or section.ended:
                if last_config is None:
                    raise DecodeError('image without a raster configuration at %d' % offset)
                section = Section(len(sections), last_config)
                sections.append(section)
            if terminator == 'R':
                section.resolution = [int(value), int(value)]
            elif terminator == 'X':
                section.resolution = [int(value), None]
            else:
                section.resolution[1] = int(value)
            continue
        if section is None:
            raise DecodeError('command %s%s%s at %d outside an image' % (kind, group, terminator, offset))
        command = kind + group + value + terminator
        if not in_raster:
            if kind == '*' and group == 'r' and value == '1' and terminator == 'A':
                in_raster = True
                seeds = {}
                row = []
                continue
            if kind == '*' and group == 'b' and terminator == 'M':
                raise DecodeError('compression method outside raster data')
            section.before_raster.append(command)
            continue
        if kind == '*' and group == 'b' and terminator == 'M':
            method = int(value)
            if section.initial_method is None:
                section.initial_method = method
            section.methods.add(method)
            continue
        if kind == '*' and group == 'b' and terminator == 'Y':
            if row or pending_high is not None:
                raise DecodeError('vertical move inside a row at %d' % offset)
            section.rows.extend([None] * int(value))
            # Rows after a move have no usable seed.
            seeds = {key: bytes(len(seed)) for key, seed in seeds.items()}
            continue
        if kind == '*' and group == 'r' and terminator == 'C':
            if row or pending_high is not None:
                raise DecodeError('end of raster inside a row at %d' % offset)
            in_raster = False
            section.ended = True
            continue
        if kind == '*' and group == 'b' and terminator in 'VW':
            plane = len(row)
            if section.split():
                if pending_high is None:
                    if terminator != 'V':
                        raise DecodeError('high part of a split row ends the row at %d' % offset)
                    pending_high = decode_part(data, seeds.get((plane, 'h')))
                    continue
                low = decode_part(data, seeds.get((plane, 'l')))
                high = pending_high
                pending_high = None
                if len(high) != len(low):
                    raise DecodeError('split row parts differ in length at %d' % offset)
                seeds[(plane, 'h')] = high
                seeds[(plane, 'l')] = low
                decoded = bytes(b for pair in zip(high, low) for b in pair)
            else:
                decoded = decode_part(data, seeds.get(plane))
                seeds[plane] = decoded
            row.append(decoded)
            if terminator == 'W':
                if len(row) != len(section.layout):
                    raise DecodeError('row of %d planes in an image of %d at %d'
                                      % (len(row), len(section.layout), offset))
                section.rows.append(row)
                row = []
            continue
        raise DecodeError('unexpected command %s at %d' % (command, offset))
    if not closed:
        raise DecodeError('raster stream does not end with its final exit')

    summary = []
    for section in sections:
        planes = len(section.layout)
        row_bytes = [0] * planes
        for decoded in section.rows:
            if decoded is None:
                continue
            for plane, part in enumerate(decoded):
                row_bytes[plane] = max(row_bytes[plane], len(part))
        files = []
        for plane in range(planes):
            name = 's%d_p%d.bin' % (section.index, plane)
            with open(os.path.join(out_dir, name), 'wb') as handle:
                for decoded in section.rows:
                    part = b'' if decoded is None else decoded[plane]
                    handle.write(part + bytes([section.blank]) * (row_bytes[plane] - len(part)))
            files.append(name)
        summary.append({
            'config': list(section.config),
            'colorSpace': section.space,
            'planes': [{'id': plane_id, 'depth': depth} for plane_id, depth in section.layout],
            'resolution': section.resolution,
            'beforeRaster': section.before_raster,
            'methods': sorted(section.methods),
            'split': section.split(),
            'rows': len(section.rows),
            'rowBytes': row_bytes,
            'files': files,
        })
    return summary, tables


# ---------------------------------------------------------------- job

def decode_job(path, out_dir):
    with open(path, 'rb') as handle:
        data = handle.read()
    documents = []
    raster = bytearray()
    layout = None
    pos = 0
    while pos < len(data):
        if data.startswith(b'<?xml', pos):
            end = document_end(data, pos)
            values = parse_document(data[pos:end], pos)
            operation = values.get('operation')
            entry = {'operation': operation, 'offset': pos, 'length': end - pos}
            if operation in ('SendData', 'EndJob'):
                entry['datasize'] = int(values['datasize'])
            if operation == 'EndJob':
                match = re.compile(rb'<(\w+:)?datasize>').search(data, pos, end)
                entry['datasizeOffset'] = match.start()
            pos = end
            if operation == 'SendData':
                entry['continue'] = values.get('continue')
                size = entry['datasize']
                raster += data[pos:pos + size]
                pos += size
                if pos > len(data) or not data.startswith(b'<?xml', pos):
                    raise DecodeError('SendData at %d is not followed by exactly %d data bytes'
                                      % (entry['offset'], size))
            documents.append(entry)
        else:
            if layout is not None or raster:
                raise DecodeError('raw bytes at %d after raster data' % pos)
            length = raster_length(data, pos)
            raster += data[pos:pos + length]
            pos += length
            layout = 'unchunked'

    operations = [document['operation'] for document in documents]
    sends = [document for document in documents if document['operation'] == 'SendData']
    if layout is None:
        layout = 'single' if len(sends) == 1 else 'chunked'
    head = ['StartJob', 'SetJobConfiguration', 'SetConfiguration']
    if operations[:3] != head or operations[-1] != 'EndJob':
        raise DecodeError('unexpected document order %s' % operations)
    for operation in operations[3:-1]:
        if operation not in ('VendorCmd', 'SendData'):
            raise DecodeError('unexpected document %s' % operation)
    for index, send in enumerate(sends):
        expected = 'OFF' if index == len(sends) - 1 else 'ON'
        if send['continue'] != expected:
            raise DecodeError('SendData %d says continue %s' % (index, send['continue']))
    end_job = documents[-1]
    if end_job['datasize'] != end_job['datasizeOffset']:
        raise DecodeError('EndJob says %d bytes came before it, there were %d'
                          % (end_job['datasize'], end_job['datasizeOffset']))

    sections, tables = decode_raster(bytes(raster), out_dir)
    return {
        'layout': layout,
        'documents': documents,
        'rasterLength': len(raster),
        'tables': tables,
        'sections': sections,
    }


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        summary = decode_job(sys.argv[1], sys.argv[2])
    except (DecodeError, KeyError, ValueError) as error:
        sys.stderr.write('decode_job: %s\n' % error)
        with open(os.path.join(sys.argv[2], 'error.txt'), 'w') as handle:
            handle.write('%s\n' % error)
        return 1
    with open(os.path.join(sys.argv[2], 'summary.json'), 'w') as handle:
        json.dump(summary, handle, indent=1)
    return 0


if __name__ == '__main__':
    sys.exit(main())
