"""What tools/nnue/nnue-train and tools/nnue/nnue-check share: the training records,
the features of both perspectives, the float network, its quantisation to the
engine's network file and a python copy of the engine's integer evaluation.

Squares are numbered a1 = 0, b1 = 1, ..., h8 = 63; piece kinds 0..5 are pawn,
knight, bishop, rook, queen, king; colour 0 is white, 1 black.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import python_modules  # noqa: E402

# A tool that imports this first runs again under a python that has numpy.
python_modules.require(os.path.basename(sys.argv[0]) if sys.argv else 'nnue_lib', ['numpy'])

import numpy as np  # noqa: E402

# One training record: 32 bytes, little-endian.
RECORD = np.dtype([('occ', '<u8'), ('pcs', 'u1', 16), ('score', '<i2'),
                   ('result', 'u1'), ('stm', 'u1'), ('hm', 'u1'),
                   ('fm', '<u2'), ('pad', 'u1')])
assert RECORD.itemsize == 32

INPUTS = 768
HIDDEN = 256
QA = 255
QB = 64
SCALE = 400
# Out weights are kept within this bound while training so that QA times a
# quantised weight fits 16 bits.
OUT_CLIP = 127 / 64

MAGIC = b'BRNN'
VERSION = 1
FILE_SIZE = 16 + 2 * INPUTS * HIDDEN + 2 * HIDDEN + 2 * 2 * HIDDEN + 4
# A network of several output layers, one for each material bucket, is a
# version 2 file: the bucket count after the hidden size, the output weights
# of each bucket in turn, then the bias of each.
BUCKET_VERSION = 2
MAX_BUCKETS = 8


def file_size(version, buckets):
    """The bytes of a network file of the version and output buckets."""
    return ((16 if version == 1 else 20) + 2 * INPUTS * HIDDEN + 2 * HIDDEN +
            buckets * (2 * 2 * HIDDEN + 4))


def piece_counts(records):
    """The pieces on the board of each record, kings included."""
    occ = np.ascontiguousarray(records['occ']).view(np.uint8).reshape(-1, 8)
    return _POPCOUNT[occ].sum(axis=1, dtype=np.int64)


def output_buckets(records, buckets):
    """The output layer of each record in a network of that many: (pieces -
    2) / 4, the last bucket taking every count beyond."""
    return np.clip((piece_counts(records) - 2) // 4, 0, buckets - 1)


def open_records(path):
    """The records of a data file, mapped rather than read. A part record at
    the end (a generator still writing, or stopped mid-write) is left out."""
    size = _file_size(path)
    count = size // RECORD.itemsize
    if count == 0:
        raise ValueError(f'{path}: no records')
    if size % RECORD.itemsize:
        print(f'{path}: the last {size % RECORD.itemsize} bytes are not a whole record: '
              f'left out', file=sys.stderr)
    return np.memmap(path, dtype=RECORD, mode='r', shape=(count,))


def _file_size(path):
    with open(path, 'rb') as f:
        f.seek(0, 2)
        return f.tell()


class Records:
    """Several data files seen as one array of records."""

    def __init__(self, paths):
        self.paths = list(paths)
        self.parts = [open_records(p) for p in self.paths]
        self.starts = np.cumsum([0] + [len(p) for p in self.parts])

    def __len__(self):
        return int(self.starts[-1])

    def take(self, index):
        """The records at the given global indices (in that order)."""
        index = np.asarray(index, dtype=np.int64)
        if len(self.parts) == 1:
            return np.asarray(self.parts[0][index])
        out = np.empty(len(index), dtype=RECORD)
        part = np.searchsorted(self.starts, index, side='right') - 1
        for i, p in enumerate(self.parts):
            sel = part == i
            if sel.any():
                out[sel] = p[index[sel] - self.starts[i]]
        return out


def _bit_table():
    # Bit b of byte value v, for unpacking occupancies without a loop.
    v = np.arange(256, dtype=np.uint8)[:, None]
    return ((v >> np.arange(8, dtype=np.uint8)) & 1).astype(bool)


_BITS = _bit_table()
_POPCOUNT = _BITS.sum(axis=1).astype(np.int64)


def pieces(records):
    """(row, square, code) of every piece of every record, rows in order and
    squares increasing within a row; code = kind + 6 * colour."""
    occ = np.ascontiguousarray(records['occ']).view(np.uint8).reshape(-1, 8)
    occupied = _BITS[occ].reshape(-1, 64)
    row, square = np.nonzero(occupied)
    counts = occupied.sum(axis=1)
    if counts.size and counts.max() > 32:
        raise ValueError('a record has more than 32 pieces')
    first = np.zeros(len(records), dtype=np.int64)
    np.cumsum(counts[:-1], out=first[1:])
    rank = np.arange(len(row)) - first[row]
    pcs = records['pcs']
    byte = pcs[row, rank >> 1]
    code = np.where(rank & 1, byte >> 4, byte & 15).astype(np.int64)
    if code.size and code.max() > 11:
        raise ValueError('a record has a piece code above 11')
    return row, square.astype(np.int64), code, counts


def features(records):
    """The feature indices of both perspectives of every record.

    Returns (white, black, offsets): the pieces of record i are
    white[offsets[i]:offsets[i + 1]] in white's accumulator and the same slice
    of black in black's."""
    row, square, code, counts = pieces(records)
    white = code * 64 + square
    # Black sees the board flipped and its own pieces as the "ours" half.
    black = np.where(code < 6, code + 6, code - 6) * 64 + (square ^ 56)
    offsets = np.zeros(len(records) + 1, dtype=np.int64)
    np.cumsum(counts, out=offsets[1:])
    return white, black, offsets


def perspective_features(records):
    """The features of the side to move's accumulators of all the records,
    then those of the other side's, as one index array with the offsets of
    the 2 * len(records) bags: what the float network reads."""
    row, square, code, counts = pieces(records)
    white = code * 64 + square
    black = np.where(code < 6, code + 6, code - 6) * 64 + (square ^ 56)
    black_to_move = records['stm'].astype(bool)[row]
    index = np.concatenate([np.where(black_to_move, black, white),
                            np.where(black_to_move, white, black)])
    offsets = np.zeros(2 * len(records), dtype=np.int64)
    np.cumsum(counts[:-1], out=offsets[1:len(records)])
    offsets[len(records):] = offsets[:len(records)] + len(row)
    return index, offsets


def stm_targets(records):
    """The score (centipawns) and the result (1 win, 0.5 draw, 0 loss), both
    from the side to move's point of view."""
    stm = records['stm'].astype(bool)
    score = records['score'].astype(np.float32)
    score = np.where(stm, -score, score)
    result = records['result'].astype(np.float32) / 2
    result = np.where(stm, 1 - result, result)
    return score, result


def fit_k(score, result, lo=50.0, hi=1500.0):
    """The K for which sigmoid(score / K) best predicts the results (least
    squares), found by golden-section search."""
    score = np.asarray(score, dtype=np.float64)
    result = np.asarray(result, dtype=np.float64)

    def error(k):
        p = 1 / (1 + np.exp(-np.clip(score / k, -50, 50)))
        return float(np.mean((p - result) ** 2))

    g = (5 ** 0.5 - 1) / 2
    a, b = lo, hi
    c, d = b - g * (b - a), a + g * (b - a)
    fc, fd = error(c), error(d)
    while b - a > 0.05:
        if fc < fd:
            b, d, fd = d, c, fc
            c = b - g * (b - a)
            fc = error(c)
        else:
            a, c, fc = c, d, fd
            d = a + g * (b - a)
            fd = error(d)
    k = (a + b) / 2
    return k, error(k)


# ---------------------------------------------------------------------------
# The float network

def make_model(torch, buckets=1):
    """The float network as a torch module (torch is passed in so that the
    parts of this file that need only numpy load without it), with one
    output for each material bucket."""
    nn = torch.nn

    class SCReLU(torch.autograd.Function):
        """clamp(x, 0, 1) squared, in fewer passes over the activations than
        torch's own operations take."""

        @staticmethod
        def forward(ctx, x):
            c = x.clamp(0, 1)
            ctx.save_for_backward(c)
            return c * c

        @staticmethod
        def backward(ctx, grad):
            (c,) = ctx.saved_tensors
            return (grad * c).mul_(2).masked_fill_(c == 1, 0)

    class Net(nn.Module):
        def __init__(self):
            super().__init__()
            self.ft = nn.EmbeddingBag(INPUTS, HIDDEN, mode='sum')
            self.ft_bias = nn.Parameter(torch.zeros(HIDDEN))
            self.buckets = buckets
            self.out = nn.Linear(2 * HIDDEN, buckets)
            with torch.no_grad():
                # About 30 pieces add up in an accumulator: keep its start
                # within the activation's live range.
                self.ft.weight.normal_(0, 0.1 / 30 ** 0.5 * 3)
                self.ft_bias.fill_(0.1)
                self.out.weight.uniform_(-1 / HIDDEN, 1 / HIDDEN)
                self.out.bias.zero_()

            # Trained as the integers evaluate: the forward pass sees the
            # weights rounded to the steps of the network file (the gradient
            # goes to the unrounded ones). Rounding the out weights to
            # 1 / QB afterwards would otherwise cost tens of centipawns.
            self.quantised = True

        def _q(self, w, scale):
            if not self.quantised:
                return w
            return w + (torch.round(w * scale) / scale - w).detach()

        def forward(self, index, offsets, bucket=None):
            """The evaluation (centipawns) of the positions whose features
            perspective_features gave, each with the output of its bucket
            (output_buckets; one bucket needs none)."""
            ft_w = self._q(self.ft.weight, QA)
            acc = nn.functional.embedding_bag(index, ft_w, offsets, mode='sum')
            x = SCReLU.apply(acc + self._q(self.ft_bias, QA))
            n = x.shape[0] // 2
            if self.buckets == 1:
                out_w = self._q(self.out.weight, QB).view(-1)
                out = (x[:n] @ out_w[:HIDDEN] + x[n:] @ out_w[HIDDEN:] +
                       self._q(self.out.bias, QA * QB))
                return out * SCALE
            out_w = self._q(self.out.weight, QB)
            every = (x[:n] @ out_w[:, :HIDDEN].t() + x[n:] @ out_w[:, HIDDEN:].t() +
                     self._q(self.out.bias, QA * QB))
            return every.gather(1, bucket.view(-1, 1)).view(-1) * SCALE

        def clip(self):
            with torch.no_grad():
                self.out.weight.clamp_(-OUT_CLIP, OUT_CLIP)

    return Net()


def float_eval(torch, model, records, batch=65536):
    """The float network's evaluation of the records, in centipawns from the
    side to move's point of view."""
    out = []
    with torch.no_grad():
        for i in range(0, len(records), batch):
            part = records[i:i + batch]
            index, offsets = perspective_features(part)
            bucket = torch.from_numpy(output_buckets(part, model.buckets))
            out.append(model(torch.from_numpy(index), torch.from_numpy(offsets),
                             bucket).numpy())
    return np.concatenate(out).astype(np.float64)


# ---------------------------------------------------------------------------
# The network file

class Quantised:
    """The integers of a network file."""

    def __init__(self, ft_weights, ft_bias, out_weights, out_bias):
        self.ft_weights = ft_weights    # int16 [768][256]
        self.ft_bias = ft_bias          # int16 [256]
        self.out_weights = np.asarray(out_weights).reshape(-1, 2 * HIDDEN)  # int16 [B][512]
        self.out_bias = np.asarray(out_bias, dtype=np.int64).reshape(-1)    # int32 [B]
        assert len(self.out_weights) == len(self.out_bias)

    @property
    def buckets(self):
        return len(self.out_bias)


def quantise(model):
    """The float network's weights as the integers of the network file."""
    ft_w = model.ft.weight.detach().numpy().astype(np.float64)
    ft_b = model.ft_bias.detach().numpy().astype(np.float64)
    out_w = model.out.weight.detach().numpy().astype(np.float64)
    out_b = model.out.bias.detach().numpy().astype(np.float64)

    def to_int16(x, what):
        q = np.round(x)
        if np.abs(q).max() > 32767:
            raise ValueError(f'{what} does not fit 16 bits after quantisation '
                             f'(largest {np.abs(q).max():.0f})')
        return q.astype(np.int16)

    out_q = to_int16(out_w * QB, 'an out weight')
    if np.abs(out_q.astype(np.int64)).max() * QA > 32767:
        raise ValueError('an out weight times QA does not fit 16 bits')
    out_b = np.round(out_b * QA * QB)
    if np.abs(out_b).max() > 2 ** 31 - 1:
        raise ValueError('an out bias does not fit 32 bits after quantisation')
    return Quantised(to_int16(ft_w * QA, 'a feature weight'),
                     to_int16(ft_b * QA, 'a feature bias'), out_q, out_b.astype(np.int64))


def write_net(path, q):
    """Writes a network of one output layer as a version 1 file, one of
    several as version 2."""
    with open(path, 'wb') as f:
        f.write(MAGIC)
        if q.buckets == 1:
            f.write(struct.pack('<III', VERSION, INPUTS, HIDDEN))
        else:
            f.write(struct.pack('<IIII', BUCKET_VERSION, INPUTS, HIDDEN, q.buckets))
        f.write(q.ft_weights.astype('<i2').tobytes())
        f.write(q.ft_bias.astype('<i2').tobytes())
        f.write(q.out_weights.astype('<i2').tobytes())
        f.write(q.out_bias.astype('<i4').tobytes())


def read_net(path):
    """The integers of a network file of either version."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 20 or data[:4] != MAGIC:
        raise ValueError(f'{path}: not a network file (no BRNN magic)' if len(data) >= 20 else
                         f'{path}: {len(data)} bytes, a network file has {FILE_SIZE}')
    version, inputs, hidden = struct.unpack_from('<III', data, 4)
    if version not in (VERSION, BUCKET_VERSION) or (inputs, hidden) != (INPUTS, HIDDEN):
        raise ValueError(f'{path}: version {version}, {inputs} x {hidden}; '
                         f'expected version {VERSION} or {BUCKET_VERSION}, {INPUTS} x {HIDDEN}')
    buckets, at = 1, 16
    if version == BUCKET_VERSION:
        (buckets,), at = struct.unpack_from('<I', data, 16), 20
        if not 1 <= buckets <= MAX_BUCKETS:
            raise ValueError(f'{path}: {buckets} output buckets, not 1 to {MAX_BUCKETS}')
    if len(data) != file_size(version, buckets):
        raise ValueError(f'{path}: {len(data)} bytes, a version {version} network file of '
                         f'{buckets} output bucket(s) has {file_size(version, buckets)}')
    ft_w = np.frombuffer(data, '<i2', INPUTS * HIDDEN, at).reshape(INPUTS, HIDDEN)
    at += 2 * INPUTS * HIDDEN
    ft_b = np.frombuffer(data, '<i2', HIDDEN, at)
    at += 2 * HIDDEN
    out_w = np.frombuffer(data, '<i2', buckets * 2 * HIDDEN, at).reshape(buckets, 2 * HIDDEN)
    at += buckets * 4 * HIDDEN
    out_b = np.frombuffer(data, '<i4', buckets, at).astype(np.int64)
    return Quantised(ft_w, ft_b, out_w, out_b)


def _trunc_div(a, b):
    """a / b rounded toward zero, as C++ divides integers (b > 0)."""
    q = np.abs(a) // b
    return np.where(a < 0, -q, q)


def integer_eval(q, records):
    """The engine's integer evaluation of the records from the network file's
    integers, in centipawns from the side to move's point of view.

    Also returns the largest accumulator lane and the largest output sum seen
    (in magnitude): the engine keeps them in 16 and 32 bits."""
    white, black, offsets = features(records)
    ft_w = q.ft_weights.astype(np.int64)
    bias = q.ft_bias.astype(np.int64)
    counts = np.diff(offsets)
    if len(records) and counts.min() == 0:
        raise ValueError('a record has no pieces')
    acc = {}
    for side, idx in (('w', white), ('b', black)):
        acc[side] = bias + np.add.reduceat(ft_w[idx], offsets[:-1], axis=0)
    stm = records['stm'].astype(bool)[:, None]
    us = np.where(stm, acc['b'], acc['w'])
    them = np.where(stm, acc['w'], acc['b'])
    # Each record's output layer, that of its material bucket.
    bucket = output_buckets(records, q.buckets)
    out_w = q.out_weights.astype(np.int64)[bucket]
    total = (np.einsum('ij,ij->i', np.clip(us, 0, QA) ** 2, out_w[:, :HIDDEN]) +
             np.einsum('ij,ij->i', np.clip(them, 0, QA) ** 2, out_w[:, HIDDEN:]))
    cp = _trunc_div((_trunc_div(total, QA) + q.out_bias[bucket]) * SCALE, QA * QB)
    widest_acc = int(max(np.abs(us).max(initial=0), np.abs(them).max(initial=0)))
    widest_sum = int(np.abs(total).max(initial=0))
    return cp, widest_acc, widest_sum


# ---------------------------------------------------------------------------
# Text

def fen(record):
    """The FEN of one record (no castling rights, no en passant square)."""
    row, square, code, _ = pieces(np.asarray([record], dtype=RECORD))
    board = [None] * 64
    for s, c in zip(square, code):
        board[s] = 'pnbrqkPNBRQK'[(c % 6) + (6 if c < 6 else 0)]
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = '', 0
        for file in range(8):
            p = board[rank * 8 + file]
            if p is None:
                empty += 1
            else:
                text += (str(empty) if empty else '') + p
                empty = 0
        ranks.append(text + (str(empty) if empty else ''))
    side = 'b' if record['stm'] else 'w'
    return f"{'/'.join(ranks)} {side} - - {int(record['hm'])} {max(1, int(record['fm']))}"


# ---------------------------------------------------------------------------
# The quantisation check

# The integer network may differ from the float one by its rounding only.
# Measured on trained networks: see tools/nnue/nnue-check.
MEAN_TOLERANCE = 1.0
MAX_TOLERANCE = 3.0


def mirror(records):
    """The records with colours swapped and the board flipped top to bottom:
    the same position for the other side, which the network must evaluate
    the same from the side to move's point of view."""
    row, square, code, counts = pieces(records)
    out = records.copy()
    flipped = square ^ 56
    swapped = np.where(code < 6, code + 6, code - 6)
    # The nibbles go in increasing square order: sort each row's pieces anew.
    order = np.lexsort((flipped, row))
    flipped, swapped = flipped[order], swapped[order]
    occ = np.zeros(len(records), dtype=np.uint64)
    np.bitwise_or.at(occ, row, np.left_shift(np.uint64(1), flipped.astype(np.uint64)))
    pcs = np.zeros((len(records), 16), dtype=np.uint8)
    first = np.zeros(len(records), dtype=np.int64)
    np.cumsum(counts[:-1], out=first[1:])
    rank = np.arange(len(row)) - first[row]
    np.bitwise_or.at(pcs, (row, rank >> 1),
                     (swapped << (4 * (rank & 1))).astype(np.uint8))
    out['occ'] = occ
    out['pcs'] = pcs
    out['stm'] = 1 - records['stm']
    out['score'] = -records['score'].astype(np.int32)
    out['result'] = 2 - records['result']
    return out


def integer_eval_batched(q, records, batch=4096):
    cps, acc, total = [], 0, 0
    for i in range(0, len(records), batch):
        cp, a, t = integer_eval(q, records[i:i + batch])
        cps.append(cp)
        acc, total = max(acc, a), max(total, t)
    return np.concatenate(cps), acc, total


def quantisation_check(torch, model, net_path, records, engine=None,
                       engine_positions=300):
    """Compares the float network with the integer evaluation of its network
    file on the records (and with the engine's own evaluation of the file).
    Returns (passed, report)."""
    lines, ok = [], True
    q = read_net(net_path)
    exact, widest_acc, widest_sum = integer_eval_batched(q, records)
    if model is not None:
        diff = np.abs(float_eval(torch, model, records) - exact)
        mean, worst = float(diff.mean()), float(diff.max())
        good = mean <= MEAN_TOLERANCE and worst <= MAX_TOLERANCE
        ok &= good
        lines.append(f'float against integer on {len(records)} positions: mean '
                     f'{mean:.2f} cp, max {worst:.2f} cp (tolerance mean {MEAN_TOLERANCE:g}, '
                     f'max {MAX_TOLERANCE:g}): {"ok" if good else "FAILED"}')
    good = widest_acc <= 32767 and widest_sum <= 2 ** 31 - 1
    ok &= good
    lines.append(f'widest accumulator lane {widest_acc} (16 bits), widest output sum '
                 f'{widest_sum} (32 bits): {"ok" if good else "FAILED: overflow"}')
    mirrored, _, _ = integer_eval_batched(q, mirror(records))
    bad = int(np.count_nonzero(mirrored != exact))
    ok &= bad == 0
    lines.append(f'colour-flipped positions evaluated alike: '
                 f'{"ok" if bad == 0 else f"FAILED on {bad} of {len(records)}"}')
    if engine:
        some = records[:engine_positions]
        try:
            got = engine_evals(engine, net_path, [fen(r) for r in some])
            bad = [i for i in range(len(some)) if got[i] != exact[i]]
            good = not bad
            text = (f'engine equals integer on {len(some)} positions: ok' if good else
                    f'engine differs from integer on {len(bad)} of {len(some)} positions: '
                    f'FAILED (first: {fen(some[bad[0]])}: engine {got[bad[0]]}, '
                    f'integer {exact[bad[0]]})')
        except (OSError, RuntimeError) as e:
            good, text = False, f'engine check FAILED: {e}'
        ok &= good
        lines.append(text)
    lines.append('quantisation check: ' + ('passed' if ok else 'FAILED'))
    return ok, '\n'.join(lines)


def engine_evals(engine, net_path, fens, timeout=120):
    """The engine's `nnue-eval` of each FEN with the network file loaded."""
    import os
    import subprocess
    script = ['uci', f'setoption name EvalFile value {os.path.abspath(net_path)}',
              'isready']
    for f in fens:
        script += [f'position fen {f}', 'nnue-eval']
    script += ['quit']
    try:
        run = subprocess.run([engine], input='\n'.join(script) + '\n', text=True,
                             capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f'{engine} did not answer within {timeout} s')
    values = []
    for line in run.stdout.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] == 'nnue-eval':
            try:
                values.append(int(words[1]))
            except ValueError:
                pass
    if len(values) != len(fens):
        last = (run.stdout.strip().splitlines() or ['nothing'])[-1]
        raise RuntimeError(f'{engine} answered {len(values)} of {len(fens)} nnue-eval '
                           f'commands (last line: {last})')
    return values
