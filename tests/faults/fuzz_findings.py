"""The files fuzzing found (docs/fuzzing.md), kept small in tests/faults/reproducers/, and the
files of other formats and tags that a library the game links may decode unasked, made here:
the game started with one in place of its asset must end by itself with status 1 and its own
line naming the file and what is wrong with it, never by a signal, and never hold more than
400 MB (it needs about 20). Each case's exit, time and peak resident size are printed.

Run by CTest against the development build (BUBBLETIDE_EXE, started in a scratch copy of
BUBBLETIDE_ROOT's assets/) and by the Linux release proof against the one-file package
(BUBBLETIDE_PACKAGE, unpacked, its assets/ changed in place); by hand against the Debian
package as well (BUBBLETIDE_DEB, unpacked with dpkg-deb, its installed game reading the
assets of its own tree): /usr/bin/python3 fuzz_findings.py.
"""

import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPRODUCERS = os.path.join(HERE, "reproducers")
EXE = os.environ.get("BUBBLETIDE_EXE", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", os.path.join(HERE, "..", ".."))
PACKAGE = os.environ.get("BUBBLETIDE_PACKAGE", "")
DEB = os.environ.get("BUBBLETIDE_DEB", "")
# Start-up and failing it take a fraction of a second: only the limit for a hang.
DEADLINE = 20
# Far more than the game needs, far less than the 3.6 GB a 259-byte sound asked for.
ADDRESS_SPACE = 1 << 30
# The most the game may hold at its peak, whatever the file.
PEAK_RESIDENT_KB = 400 << 10


def font_tables(font):
    """Where each of the font's tables begins, by its tag."""
    tables = {}
    for entry in range(struct.unpack_from(">H", font, 4)[0]):
        tag, _, offset, _ = struct.unpack_from(">4sIII", font, 12 + 16 * entry)
        tables[tag] = offset
    return tables


def tall_lines(font):
    """The game's own font with the line height of its horizontal header made the largest
    there is, as a fuzzed font that made SDL_ttf ask for nearly 1 GB declared (the fuzzed file
    itself is as long as the font)."""
    font = bytearray(font)
    struct.pack_into(">hh", font, font_tables(font)[b"hhea"] + 4, 32767, -32768)
    return bytes(font)


NO_FRAMES = "not MP3 audio: it holds no run of MPEG frames"

def file_maker(content):
    """A case's maker of the file at path from the asset's own bytes: content, or what
    content(original) gives."""
    def make(path, original):
        with open(path, "wb") as changed:
            changed.write(content(original) if callable(content) else content)
    make.__name__ = getattr(content, "__name__", "content")
    return make


def sparse_gibibyte(path, _original):
    """1 GiB of nothing, which takes no room on the disk."""
    os.truncate(path, 1 << 30)


def music_then_nothing(path, original):
    """The music, then nothing up to 1 GiB: its frames are played, the rest is never read."""
    sparse_gibibyte(path, original)


def link_to_dev_zero(path, _original):
    os.remove(path)
    os.symlink("/dev/zero", path)


def id3v2(size, flags=0):
    """An ID3v2.4 tag's header claiming size bytes (in its 7 bits a byte)."""
    return b"ID3\x04\x00" + bytes([flags]) + bytes((size >> s) & 0x7F for s in (21, 14, 7, 0))


def ape_behind_lyrics3(music):
    """The music, then an APE tag whose item claims more than its buffer holds, then a Lyrics3
    v2 tag: one tag reader strips the Lyrics3 tag and parses the APE tag behind it."""
    value = b"a" * 300
    item = struct.pack("<II", len(value), 0) + b"Artist\x00" + value
    footer = b"APETAGEX" + struct.pack("<IIII", 2000, len(item) + 32, 1, 0) + bytes(8)
    fields = b"LYRICSBEGIN" + b"IND00002" + b"11" + b"LYR00004" + b"Tide"
    return music + item + footer + fields + b"%06d" % len(fields) + b"LYRICS200"


def id3v2_at_the_end(music):
    """The music, then an ID3v2.4 header and footer claiming 2^28 bytes."""
    return music + id3v2((1 << 28) - 1, 0x10) + b"3DI" + id3v2((1 << 28) - 1, 0x10)[3:]


def two_frames_then_a_tag(music):
    """The music's first two frames (417 bytes each), then the tag of id3v2_at_the_end: too
    few frames to be music."""
    return id3v2_at_the_end(music[:2 * 417])


def musicmatch(music):
    """The music, then a tag of the MusicMatch kind whose sizes are nonsense."""
    return music + b"\xff" * 8 + b"18273645" + b"\x00" * 240 + b"Brava Software Inc." + \
        b"\x00" * 13 + b"3.00" + b"\xff" * 16


def wide_glyphs(font):
    """The game's own font with every glyph's advance made the widest there is, its lines
    as they were."""
    font = bytearray(font)
    tables = font_tables(font)
    metrics = struct.unpack_from(">H", font, tables[b"hhea"] + 34)[0]
    for glyph in range(metrics):
        struct.pack_into(">H", font, tables[b"hmtx"] + 4 * glyph, 65535)
    return bytes(font)


def glyph_index(font, tables, character):
    """The glyph the font's Unicode map (of format 4) gives the character."""
    cmap = tables[b"cmap"]
    for entry in range(struct.unpack_from(">H", font, cmap + 2)[0]):
        platform, encoding, offset = struct.unpack_from(">HHI", font, cmap + 4 + 8 * entry)
        at = cmap + offset
        if (platform, encoding) not in ((3, 1), (0, 3)) or \
                struct.unpack_from(">H", font, at)[0] != 4:
            continue
        segments = struct.unpack_from(">H", font, at + 6)[0] // 2
        ends = at + 14
        starts, deltas, ranges = (ends + 2 + n * 2 * segments for n in (1, 2, 3))
        for segment in range(segments):
            end, start, range_offset = (struct.unpack_from(">H", font, table + 2 * segment)[0]
                                        for table in (ends, starts, ranges))
            if not start <= character <= end:
                continue
            delta = struct.unpack_from(">h", font, deltas + 2 * segment)[0]
            if range_offset:
                glyph = struct.unpack_from(
                    ">H", font, ranges + 2 * segment + range_offset + 2 * (character - start))[0]
                return (glyph + delta) & 0xFFFF if glyph else 0
            return (character + delta) & 0xFFFF
    raise ValueError(f"no glyph for {character:#x}")


def s_of_32767_contours(font):
    """The game's own font with its 'S' (which the menu's line and the score both begin
    with) claiming 32767 contours: the glyph fails to load, and every other one is whole."""
    font = bytearray(font)
    tables = font_tables(font)
    glyph = glyph_index(font, tables, ord("S"))
    long_offsets = struct.unpack_from(">h", font, tables[b"head"] + 50)[0] == 1
    if long_offsets:
        offset = struct.unpack_from(">I", font, tables[b"loca"] + 4 * glyph)[0]
    else:
        offset = 2 * struct.unpack_from(">H", font, tables[b"loca"] + 2 * glyph)[0]
    struct.pack_into(">h", font, tables[b"glyf"] + offset, 32767)
    return bytes(font)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + \
        struct.pack(">I", zlib.crc32(kind + data))


def deflate_bomb(path, original):
    """A 2048 x 2048 picture of RGBA whose 2 MB of pixel data inflate to 2 GiB, where the
    picture needs 16 MB: each MiB of zeros after the first is the same run of deflate codes."""
    compressor = zlib.compressobj(9)
    zeros = bytes(1 << 20)
    first = compressor.compress(zeros) + compressor.flush(zlib.Z_SYNC_FLUSH)
    again = compressor.compress(zeros) + compressor.flush(zlib.Z_SYNC_FLUSH)
    data = first + again * 2047 + compressor.flush()
    header = struct.pack(">IIBBBBB", 2048, 2048, 8, 6, 0, 0, 0)
    with open(path, "wb") as bomb:
        bomb.write(original[:8] + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data) +
                   png_chunk(b"IEND", b""))


def largest_picture(path, original):
    """The most a picture taken can be: 2048 pixels a side of RGBA at 16 bits a channel, its
    pixel data inflating to exactly the 33.6 MB it needs."""
    rows = bytes(1 + 2048 * 8) * 2048
    header = struct.pack(">IIBBBBB", 2048, 2048, 16, 6, 0, 0, 0)
    with open(path, "wb") as picture:
        picture.write(original[:8] + png_chunk(b"IHDR", header) +
                      png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


# The PNG's signature and header, ten chunks of the most a chunk can hold (2 GiB less a byte)
# and the end chunk.
LARGEST_CHUNK = (1 << 31) - 1
SPARSE_PNG_BYTES = 33 + 10 * (12 + LARGEST_CHUNK) + 12


def sparse_20_gib_png(path, original):
    """The picture's signature and header, then ten chunks of 2 GiB, all within the file, of
    nothing: a file of 20 GiB that takes no room on the disk."""
    with open(path, "wb") as sparse:
        sparse.write(original[:33])
        for _ in range(10):
            sparse.write(struct.pack(">I", LARGEST_CHUNK) + b"IDAT")
            sparse.seek(LARGEST_CHUNK + 4, os.SEEK_CUR)
        sparse.write(png_chunk(b"IEND", b""))
    assert os.path.getsize(path) == SPARSE_PNG_BYTES


def long_sound(bits):
    """A swim.wav of exactly 8 MiB, mono at 8 kHz in samples of `bits`: within every bound of
    the file's, and some 17 or 9 minutes long."""
    def make(path, _original):
        data = (8 << 20) - 44
        with open(path, "wb") as sound:
            sound.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVE" + b"fmt " +
                        struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000 * bits // 8, bits // 8,
                                    bits) + b"data" + struct.pack("<I", data))
            sound.truncate(8 << 20)
    make.__name__ = f"swim_wav_of_8_mib_{bits}_bit_mono_8_khz"
    return make


def longest_sound(rate, channels, bits):
    """The longest sound taken at rate in channels of bits: ten seconds of silence, or as much
    as a file of 8 MiB holds."""
    def make(path, _original):
        frame = channels * bits // 8
        data = min(10 * rate * frame, ((8 << 20) - 44) // frame * frame)
        with open(path, "wb") as sound:
            sound.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVE" + b"fmt " +
                        struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * frame, frame,
                                    bits) + b"data" + struct.pack("<I", data) + bytes(data))
    make.__name__ = f"longest_sound_{bits}_bit_{channels}_channels_{rate}_hz"
    return make


def frames(header, count, length=417, end=b""):
    """count MPEG frames of the 4-byte header, each `length` bytes of zeros but for `end` as
    its last bytes."""
    return (header + bytes(length - 4 - len(end)) + end) * count


def frames_all_ending_like_a_tag(path, _original):
    """24 MB of frames each ending in what an ID3v1 reader takes for a tag: the walk must give
    the run up once, not once a frame (an 8.3 MB file took 13.8 s so)."""
    tag = b"TAG" + bytes(125)
    with open(path, "wb") as music:
        music.write(frames(b"\xff\xfb\x90\x64", (24 << 20) // 417, end=tag))


# Frames the two builds' decoders once disagreed on, each now refused in both.
def mpeg_2_5_layer_1(path, _original):
    """MPEG-2.5 layer I frames at 64 kbit/s and 8 kHz: Debian's decoder played them, the
    release's refused them; MPEG-2.5 is layer III's alone."""
    with open(path, "wb") as music:
        music.write(frames(b"\xff\xe7\x88\x64", 100, length=4 * (12 * 64000 // 8000)))


def stereo_and_mono_alternating(path, _original):
    """Frames alternating between stereo and mono: the release's decoder played them, Debian's
    refused them."""
    with open(path, "wb") as music:
        music.write((frames(b"\xff\xfb\x90\x64", 1) + frames(b"\xff\xfb\x90\xc4", 1)) * 50)


# Pictures of other formats, each claiming a size whose pixels take gigabytes, named fish.png.
OTHER_PICTURES = {
    "gif": b"GIF89a" + struct.pack("<HHBBB", 32000, 32000, 0x80, 0, 0) + bytes(6) +
           b",\x00\x00\x00\x00" + struct.pack("<HH", 32000, 32000) + b"\x00\x02\x02\x44\x01\x00;",
    "jpeg": b"\xff\xd8\xff\xc0\x00\x11\x08" + struct.pack(">HH", 16000, 16000) +
            b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9",
    "svg": b'<svg xmlns="http://www.w3.org/2000/svg" width="32000" height="32000">'
           b'<rect width="32000" height="32000"/></svg>',
    "bmp": b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54, 0, 0, 54, 40, 16000, 16000, 1, 32, 0,
                               0, 0, 0, 0, 0),
    "ppm": b"P6 16000 16000 255\n",
    "qoi": b"qoif" + struct.pack(">II", 16000, 16000) + b"\x04\x00",
    "tiff": b"II*\x00\x08\x00\x00\x00",
}

NO_FRAMES = "not MP3 audio: it holds no run of MPEG frames"
NOT_PNG = "not a PNG picture"


def other_picture(kind):
    make = file_maker(OTHER_PICTURES[kind])
    make.__name__ = f"{kind}_named_fish_png"
    return make


def music_played(name, change):
    """Music a tag reader would have read, played on: fish.png, the asset loaded after it,
    left empty, shows that it was taken."""
    make = file_maker(change)
    make.__name__ = name
    return (make, "bgm.mp3", "fish.png", NOT_PNG)


# Each reproducer (a file of reproducers/, or a maker of the file), the asset it stands in
# for, the asset left empty after it (when the reproducer is a file the game takes, that
# one's refusal shows it was taken), and the reason the game must give.
CASES = [
    (file_maker(tall_lines), "NanumGothicCoding-Bold.ttf", None,
     "its glyphs are far larger than 34 points: the font is damaged"),
    (file_maker(wide_glyphs), "NanumGothicCoding-Bold.ttf", None,
     "its glyphs are far larger than 34 points: the font is damaged"),
    ("id3-frame-past-its-buffer.mp3", "bgm.mp3", None, NO_FRAMES),
    ("id3-text-iconv-leaves-unterminated.mp3", "bgm.mp3", None, NO_FRAMES),
    ("voc-rejected-without-a-reason.wav", "swim.wav", None, "not a WAV sound the game can play"),
    ("data-chunk-claims-3.6-gb.wav", "swim.wav", "pipe01.png", NOT_PNG),
    ("one-hertz-overflows-the-conversion.wav", "swim.wav", None,
     "its sample rate, 1 Hz, is not one of 8000 to 192000 Hz"),
    ("five-channels-resampled-misaligned.wav", "swim.wav", None,
     "5 channels: the game plays mono and stereo sounds"),
    ("float-samples-not-a-number.wav", "swim.wav", None,
     "not integer PCM: the game plays no compressed or floating-point sound"),
    ("music-stream-left-open.mp3", "bgm.mp3", None, NO_FRAMES),
    ("png-claims-30000-pixels-square.png", "fish.png", None,
     "it claims 30000 x 30000 pixels: the game takes pictures of 1 to 2048 pixels a side"),
    ("png-chunk-claims-1-gb.png", "fish.png", None,
     "the picture is cut short: a part of it runs past the end of the file"),
] + [(other_picture(kind), "fish.png", None, NOT_PNG) for kind in OTHER_PICTURES] + [
    music_played("ape_behind_lyrics3", ape_behind_lyrics3),
    music_played("id3v2_at_the_end_claiming_2_28_bytes", id3v2_at_the_end),
    music_played("musicmatch", musicmatch),
    (file_maker(two_frames_then_a_tag), "bgm.mp3", None, NO_FRAMES),
    (sparse_gibibyte, "swim.wav", None, "too long for a sound effect"),
    (music_then_nothing, "bgm.mp3", "fish.png", NOT_PNG),
    (link_to_dev_zero, "swim.wav", None, "not a regular file (a device or a pipe)"),
    (deflate_bomb, "fish.png", None,
     "its pixel data inflates past the 16779264 bytes a 2048 x 2048 picture needs"),
    (sparse_20_gib_png, "fish.png", None,
     f"{SPARSE_PNG_BYTES} bytes: the game takes picture files of at most 4194304 bytes"),
    (long_sound(8), "swim.wav", None,
     "1048.6 s of sound: the game takes sound effects of at most 10 s"),
    (long_sound(16), "swim.wav", None,
     "524.3 s of sound: the game takes sound effects of at most 10 s"),
    # The most costly assets the game takes, each followed by an empty one to show it was taken.
    (largest_picture, "fish.png", "swim.wav", "not a WAV sound the game can play"),
    (longest_sound(8000, 1, 8), "swim.wav", "pipe01.png", NOT_PNG),
    (longest_sound(192000, 2, 16), "swim.wav", "pipe01.png", NOT_PNG),
    (longest_sound(192000, 2, 32), "swim.wav", "pipe01.png", NOT_PNG),
    (file_maker(s_of_32767_contours), "NanumGothicCoding-Bold.ttf", None, "it cannot draw 'S': Couldn't find glyph"),
    (frames_all_ending_like_a_tag, "bgm.mp3", None, NO_FRAMES),
    (mpeg_2_5_layer_1, "bgm.mp3", None, NO_FRAMES),
    (stereo_and_mono_alternating, "bgm.mp3", None, NO_FRAMES),
]


def sanitized(exe):
    """Whether exe was built with AddressSanitizer, which cannot run in a small address space
    but can be told the same limit itself."""
    with open(exe, "rb") as program:
        return b"__asan_init" in program.read()


class FuzzFindingTest(unittest.TestCase):
    def setUp(self):
        if not (EXE or PACKAGE or DEB):
            raise unittest.SkipTest("none of BUBBLETIDE_EXE, BUBBLETIDE_PACKAGE, BUBBLETIDE_DEB")
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="bubbletide-fuzz-findings-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.assets = os.path.join(self.scratch, "assets")
        if PACKAGE:
            subprocess.run([PACKAGE, "--noexec", "--quiet", "--target", self.scratch],
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            self.exe = os.path.join(self.scratch, "bubbletide")
        elif DEB:
            subprocess.run(["dpkg-deb", "-x", DEB, self.scratch], check=True)
            self.exe = os.path.join(self.scratch, "usr/games/bubbletide")
            self.assets = os.path.join(self.scratch, "usr/share/games/bubbletide/assets")
        else:
            shutil.copytree(os.path.join(ROOT, "assets"), os.path.join(self.scratch, "assets"))
            self.exe = EXE

    def run_game(self):
        """The game's end: its status, its stderr, its time and its peak resident size."""
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        limit = None
        if sanitized(self.exe):
            env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1"
                                   f":max_allocation_size_mb={ADDRESS_SPACE >> 20}")
        else:
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
        with tempfile.TemporaryFile(mode="w+") as stderr:
            start = time.monotonic()
            game = subprocess.Popen([self.exe], cwd=self.scratch, env=env, preexec_fn=limit,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=stderr, text=True)
            # Waited for here, not by subprocess, to learn its peak resident size.
            while True:
                pid, status, usage = os.wait4(game.pid, os.WNOHANG)
                if pid:
                    break
                if time.monotonic() - start > DEADLINE:
                    game.kill()
                    os.wait4(game.pid, 0)
                    game.returncode = -9
                    stderr.seek(0)
                    self.fail(f"still running after {DEADLINE} s:\n{stderr.read()}")
                time.sleep(0.01)
            seconds = time.monotonic() - start
            game.returncode = os.waitstatus_to_exitcode(status)
            stderr.seek(0)
            return game.returncode, stderr.read(), seconds, usage.ru_maxrss

    def test_each_reproducer_is_refused_with_its_reason(self):
        for reproducer, asset, broken_after, reason in CASES:
            name = getattr(reproducer, "__name__", reproducer)
            with self.subTest(name):
                assets = self.assets
                saved = {}
                for file in (asset, broken_after):
                    if file:
                        with open(os.path.join(assets, file), "rb") as original:
                            saved[file] = original.read()
                if callable(reproducer):
                    reproducer(os.path.join(assets, asset), saved[asset])
                else:
                    shutil.copyfile(os.path.join(REPRODUCERS, reproducer),
                                    os.path.join(assets, asset))
                if broken_after:
                    open(os.path.join(assets, broken_after), "wb").close()
                try:
                    status, stderr, seconds, peak_kb = self.run_game()
                finally:
                    for file, content in saved.items():
                        os.remove(os.path.join(assets, file))
                        with open(os.path.join(assets, file), "wb") as restored:
                            restored.write(content)
                print(f"{name}: exit {status}, {seconds:.2f} s, peak {peak_kb >> 10} MB resident",
                      file=sys.stderr)
                self.assertEqual(status, 1, stderr)
                own = [line for line in stderr.splitlines() if line.startswith("bubbletide: ")]
                failing = os.path.join(assets, broken_after or asset)
                self.assertEqual(own, [f"bubbletide: cannot open {failing}: {reason}"], stderr)
                if not sanitized(self.exe):
                    self.assertLessEqual(peak_kb, PEAK_RESIDENT_KB, f"{peak_kb} KB resident")


if __name__ == "__main__":
    unittest.main()
