#!/usr/bin/python3
"""Times lorvane-tag against TagLib and mutagen on a folder of tagged MP3s.

Started by bench/run.sh, which builds the programs first. It makes (once) a
folder of realistic tagged files from a few lame clips, then, side by side in
one run:
  - reading: lorvane-tag info and info --json (neither writes a picture),
    the TagLib reader, the mutagen reader, the floor (open, read 64 KiB and
    the last 128 bytes, close);
  - the window: adding a folder of 2,000 and of 10,000 files (hard links to
    the corpus's files) in the main window, until the list has painted with
    every row, against lorvane-tag info over the same files, and the window's
    memory per row; the window's batch run (titles from the file names) from
    the click until the list has painted, against lorvane-tag batch doing the
    same, each on a fresh copy of the corpus;
  - writing one title: lorvane-tag set --Title2, TagLib, mutagen, each on a
    fresh copy of the folder, rewrites included; the flushes lorvane-tag asks
    for (counted with strace);
  - memory: the peak resident size of info and of a rewriting set on a 5 MiB
    and a 100 MiB file.
The programs of a comparison run in turn, --repeats times, on a warm cache;
it prints the best and the median of each and the ratios of the medians.
"""

import argparse
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from mutagen.id3 import (APIC, COMM, ID3, PRIV, TALB, TCON, TDRC, TIT2, TPE1, TPE2, TRCK,
                         TXXX, TYER, USLT)

CLIPS = {
    # name: (sample rate, channels, lame options)
    "cbr128": (44100, 2, ["-b", "128"]),
    "vbr": (44100, 2, ["-V", "2"]),
    "mono64": (44100, 1, ["-m", "m", "-b", "64"]),
    "mpeg2": (22050, 2, ["-b", "64"]),
}
CORPUS_VERSION = "1"  # change to remake an existing corpus


def run(cmd):
    subprocess.run(cmd, check=True, capture_output=True)


def make_clips(work, seconds):
    clips = {}
    for name, (rate, channels, options) in CLIPS.items():
        wav = os.path.join(work, name + ".wav")
        mp3 = os.path.join(work, name + ".mp3")
        run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav, "synth",
             str(seconds), "sine", "200-4000", "vol", "0.5"])
        run(["lame", "--nohist", "--silent", *options, wav, mp3])
        os.remove(wav)
        with open(mp3, "rb") as f:
            clips[name] = f.read()
    return clips


def gbk_latin1(text):
    """Text whose Latin-1 encoding is the GBK bytes of `text` (encoding 0 as
    Chinese taggers write it)."""
    return text.encode("gbk").decode("latin-1")


def id3v1(rng):
    def field(raw, size):
        return raw[:size] + b"\0" * (size - len(raw[:size]))
    title = rng.choice(["Song %d" % rng.randrange(1000), "中文歌曲"]).encode("gbk")
    return (b"TAG" + field(title, 30) + field("歌手".encode("gbk"), 30) + field(b"Album", 30)
            + b"1999" + field(b"comment", 28) + b"\0" + bytes([rng.randrange(1, 20)])
            + bytes([rng.randrange(80)]))


def make_tag(rng, i):
    """One of several kinds of tag seen in real collections."""
    kind = rng.randrange(6)
    if kind == 5:
        return b""  # ID3v1 only
    version = 4 if kind in (2, 3) else 3
    enc = 3 if version == 4 else 1
    tags = ID3()
    if kind == 4:  # GBK bytes under encoding 0
        tags.add(TIT2(encoding=0, text=[gbk_latin1("第%d首歌" % i)]))
        tags.add(TPE1(encoding=0, text=[gbk_latin1("歌手")]))
        tags.add(TALB(encoding=0, text=[gbk_latin1("专辑")]))
    else:
        tags.add(TIT2(encoding=enc, text=["Track %d 标题" % i]))
        tags.add(TPE1(encoding=enc, text=["Artist %d" % (i % 97)]))
        tags.add(TALB(encoding=enc, text=["Album %d" % (i % 211)]))
        tags.add(TPE2(encoding=enc, text=["Band"]))
    tags.add(TRCK(encoding=0, text=["%d/12" % (i % 12 + 1)]))
    tags.add(TCON(encoding=0, text=[rng.choice(["Pop", "Rock", "(17)", "Jazz"])]))
    if version == 3:
        tags.add(TYER(encoding=0, text=["2001"]))
    else:
        tags.add(TDRC(encoding=0, text=["2004-05-06"]))
    tags.add(COMM(encoding=enc, lang="eng", desc="", text=["comment %d" % i]))
    if kind in (1, 3):
        tags.add(COMM(encoding=0, lang="eng", desc="iTunNORM",
                      text=[" 00000280 000002A4 00001F5C 00001E2A 0002E8A5"]))
        tags.add(TXXX(encoding=enc, desc="replaygain_track_gain", text=["-6.50 dB"]))
        tags.add(PRIV(owner="WM/MediaClassPrimaryID", data=rng.randbytes(16)))
    if kind == 0:
        tags.add(USLT(encoding=enc, lang="chi", desc="", text="歌词第一行\n第二行\n" * 20))
    if rng.random() < 0.25:
        size = rng.randrange(50 * 1024, 200 * 1024)
        mime, magic = rng.choice([("image/jpeg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00"),
                                  ("image/png", b"\x89PNG\r\n\x1a\n")])
        tags.add(APIC(encoding=0, mime=mime, type=3, desc="", data=magic + rng.randbytes(size)))
    buf = io.BytesIO()
    tags.save(buf, v1=0, v2_version=version, padding=lambda info: rng.choice([0, 256, 1024, 4096]))
    return buf.getvalue()


def make_corpus(folder, count, clips, seed):
    rng = random.Random(seed)
    os.makedirs(folder)
    names = list(clips)
    for i in range(count):
        tag = make_tag(rng, i)
        v1 = id3v1(rng) if (not tag or rng.random() < 0.6) else b""
        with open(os.path.join(folder, "%05d.mp3" % i), "wb") as f:
            f.write(tag + clips[names[i % len(names)]] + v1)


def ensure_corpus(work, count, seed):
    folder = os.path.join(work, "corpus")
    stamp = os.path.join(work, "corpus.stamp")
    want = "%s %d %d" % (CORPUS_VERSION, count, seed)
    if os.path.exists(stamp) and open(stamp).read() == want:
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    started = time.perf_counter()
    clips = make_clips(work, 5)
    make_corpus(folder, count, clips, seed)
    with open(os.path.join(work, "clip.mp3"), "wb") as f:
        f.write(clips["cbr128"])
    with open(stamp, "w") as f:
        f.write(want)
    print("made %d files in %.1f s" % (count, time.perf_counter() - started))
    return folder


def files_of(folder):
    return sorted(os.path.join(folder, n) for n in os.listdir(folder))


def measure(cmd):
    """Wall time (s) and peak resident size (KiB) of one run of cmd.

    The peak comes from /usr/bin/time: a child forked from this Python process
    would inherit the interpreter's high-water mark."""
    with tempfile.NamedTemporaryFile() as rss, tempfile.TemporaryFile() as err:
        started = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name, *cmd],
                           stdout=subprocess.DEVNULL, stderr=err)
        elapsed = time.perf_counter() - started
        if p.returncode != 0:
            err.seek(0)
            sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd[:3]),
                                                err.read().decode(errors="replace")[:2000]))
        peak = int(open(rss.name).read().split()[-1])
    return elapsed, peak


def interleaved(repeats, cmds, prepare=None):
    """Runs the commands (label -> argv) in turn, `repeats` rounds, after one
    warming run each (unless `prepare` makes fresh input: then no warming).
    Returns label -> (times, peak KiB)."""
    if prepare is None:
        for cmd in cmds.values():
            measure(cmd)
    results = {label: ([], 0) for label in cmds}
    for _ in range(repeats):
        for label, cmd in cmds.items():
            if prepare:
                prepare()
            t, rss = measure(cmd)
            times, peak = results[label]
            times.append(t)
            results[label] = (times, max(peak, rss))
    return results


def row_runs(label, runs, count):
    """One line: best and median time, median per file, peak memory."""
    times, rss = runs
    print("  %-44s %7.3f s best %7.3f s median %7.1f µs/file %6.1f MiB peak"
          % (label, min(times), median(times), median(times) / count * 1e6, rss / 1024))


def count_flushes(cmd):
    """The fsync/fdatasync/syncfs/sync calls of one run of cmd, by strace;
    None without strace."""
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name, "-e",
                        "trace=fsync,fdatasync,syncfs,sync,sync_file_range", *cmd],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = {}
        for line in open(out.name).read().splitlines():
            parts = line.split()
            if parts and parts[-1] in ("fsync", "fdatasync", "syncfs", "sync", "sync_file_range"):
                calls[parts[-1]] = int(parts[3])  # % time, seconds, usecs/call, calls
        return calls


def fresh_copy(source, target):
    def prepare():
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(source, target)
        os.sync()
    return prepare


def needs_rewrite(tool, corpus, title):
    """How many files lorvane-tag rewrites whole for the new title: the file
    is replaced (a new inode) rather than written in place."""
    scratch = os.path.join(os.path.dirname(corpus), "probe")
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(corpus, scratch)
    paths = files_of(scratch)
    before = {p: os.stat(p).st_ino for p in paths}
    subprocess.run([tool, "set", "--Title2", title, *paths], check=True)
    count = sum(1 for p in paths if os.stat(p).st_ino != before[p])
    shutil.rmtree(scratch)
    return count


def link_folder(files, folder, count):
    """A folder of `count` files named in order, hard links to the corpus's
    files taken in turn (copies where the file system has no hard links).
    Made anew each run, so it follows the corpus."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    paths = []
    for i in range(count):
        path = os.path.join(folder, "%05d.mp3" % i)
        try:
            os.link(files[i % len(files)], path)
        except OSError:
            shutil.copyfile(files[i % len(files)], path)
        paths.append(path)
    return paths


def window_env():
    """Qt's offscreen platform unless QT_QPA_PLATFORM is set: it paints the
    widgets into an image as a screen would get them, and needs no X server."""
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    return env


def run_window(window, folder, *options):
    """One run of the window program: its key=value lines as numbers."""
    p = subprocess.run([window, *options, folder], capture_output=True, text=True,
                       env=window_env())
    if p.returncode != 0:
        sys.exit("window failed (%d) on %s\n%s" % (p.returncode, folder, p.stderr[-2000:]))
    return {k: float(v) for k, v in (line.split("=", 1) for line in p.stdout.split())}


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def window_section(tool, window, files, work, repeats):
    """Adding a folder in the window against lorvane-tag info, side by side."""
    print("\nadding a folder in the window (the add-folder command until the list has painted")
    print("with every row; QT_QPA_PLATFORM=%s) against lorvane-tag info over the same files:"
          % window_env()["QT_QPA_PLATFORM"])
    growth = {}
    for count in (2000, 10000):
        folder = os.path.join(work, "window-%d" % count)
        paths = link_folder(files, folder, count)
        info = [tool, "info", *paths]
        measure(info)  # warm the cache and the programs
        run_window(window, folder)
        info_runs, window_runs = [], []
        for _ in range(repeats):  # in turn, so both see the same machine
            info_runs.append(measure(info))
            window_runs.append(run_window(window, folder))
        if any(r["rows"] != count for r in window_runs):
            sys.exit("window showed %d rows of %d files in %s"
                     % (window_runs[0]["rows"], count, folder))
        info_best = min(info_runs)
        best = min(window_runs, key=lambda r: r["seconds"])
        size = "{:,} files".format(count)
        row("lorvane-tag info, " + size, *info_best, count)
        row("window, add folder, " + size, best["seconds"],
            max(r["peak_rss_kib"] for r in window_runs), count)
        print("  ratio window/info %.2f   (target: at most 1.50)" % (best["seconds"] / info_best[0]))
        per_row = median(r["row_bytes"] for r in window_runs)
        trimmed = median(r["row_bytes_trimmed"] for r in window_runs)
        print("  memory per row beyond its texts %.0f B, %.0f B after malloc_trim"
              "   (target: under 2048 B)" % (per_row, trimmed))
        print("    (resident size after adding %.1f MiB, empty window %.1f MiB, texts %.1f KiB)"
              % (median(r["full_rss_kib"] for r in window_runs) / 1024,
                 median(r["empty_rss_kib"] for r in window_runs) / 1024,
                 window_runs[0]["text_bytes"] / 1024))
        growth[count] = (median(r["full_rss_kib"] - r["empty_rss_kib"] for r in window_runs),
                         median(r["trimmed_rss_kib"] - r["empty_rss_kib"] for r in window_runs),
                         window_runs[0]["text_bytes"])
        shutil.rmtree(folder, ignore_errors=True)
    # The costs that do not grow with the rows (the cache's records, the
    # allocator's first arenas) cancel out between the two folders.
    rows = 10000 - 2000
    texts = growth[10000][2] - growth[2000][2]
    print("  per row from 2,000 to 10,000 rows (fixed costs left out): %.0f B, %.0f B after"
          " malloc_trim" % (((growth[10000][0] - growth[2000][0]) * 1024 - texts) / rows,
                            ((growth[10000][1] - growth[2000][1]) * 1024 - texts) / rows))


def batch_section(tool, window, corpus, work, repeats):
    """The window's batch run (the ID3v1 title from the file name) against
    lorvane-tag batch doing the same, each on a fresh copy of the corpus."""
    files = files_of(corpus)
    n = len(files)
    print("\ntitles from the file names over %d files: the window's batch run (from the click"
          " until the\nlist has painted after the last row; QT_QPA_PLATFORM=%s) against"
          " lorvane-tag batch --Title %%F,\nin turn, each on a fresh copy:"
          % (n, window_env()["QT_QPA_PLATFORM"]))
    copy = os.path.join(work, "batch-copy")
    copies = [os.path.join(copy, os.path.basename(p)) for p in files]
    prepare = fresh_copy(corpus, copy)
    batch = [tool, "batch", "--Title", "%F", *copies]
    prepare()
    measure(batch)  # warm the program
    tool_runs, window_runs = [], []
    for _ in range(repeats):
        prepare()
        tool_runs.append(measure(batch)[0])
        prepare()
        window_runs.append(run_window(window, copy, "--batch"))
    shutil.rmtree(copy, ignore_errors=True)
    if any(r["rows"] != n or r["titled"] != n for r in window_runs):
        sys.exit("the window's batch run titled %d of %d rows" % (window_runs[0]["titled"], n))
    seconds = [r["seconds"] for r in window_runs]
    print("  %-44s %7.3f s best %7.3f s median %7.1f µs/file"
          % ("lorvane-tag batch --Title %F", min(tool_runs), median(tool_runs),
             median(tool_runs) / n * 1e6))
    print("  %-44s %7.3f s best %7.3f s median %7.1f µs/file"
          % ("window, batch run", min(seconds), median(seconds), median(seconds) / n * 1e6))
    print("  ratio window/batch %.2f (medians), %.2f (best)   (target: at most 1.50)"
          % (median(seconds) / median(tool_runs), min(seconds) / min(tool_runs)))


def row(label, seconds, rss, count):
    print("  %-44s %8.3f s %8.1f µs/file %8.1f MiB peak"
          % (label, seconds, seconds / count * 1e6, rss / 1024))


def big_file(path, size, clip):
    """An MP3 of about `size` bytes: a tag with a cover, CBR frames, ID3v1."""
    # Repeat the clip's frames after its first (the Info frame, whose count
    # would be wrong for the longer stream).
    frame_len = 144 * 128000 // 44100 + ((clip[2] >> 1) & 1)  # 128 kbit/s at 44100 Hz
    audio = clip[frame_len:]
    tags = ID3()
    tags.add(TIT2(encoding=1, text=["大文件"]))
    tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="",
                  data=b"\xff\xd8\xff\xe0" + random.Random(1).randbytes(150 * 1024)))
    buf = io.BytesIO()
    tags.save(buf, v1=0, v2_version=3, padding=lambda info: 1024)
    with open(path, "wb") as f:
        f.write(buf.getvalue())
        written = len(buf.getvalue())
        while written < size:
            f.write(audio)
            written += len(audio)
        f.write(b"TAG" + b"\0" * 124 + b"\x0c")


def drop_caches():
    """Empties the page cache (root only), so the next run reads from the device."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def can_drop_caches():
    try:
        drop_caches()
        return True
    except OSError:
        return False


def cold_section(tool, peer, window, files, work, repeats):
    """--cold: every run starts with the page cache dropped; the programs in turn."""
    n = len(files)
    if not can_drop_caches():
        print("cold cache: dropping the page cache needs root (sync; echo 3 >"
              " /proc/sys/vm/drop_caches); skipped")
        return
    print("cold cache: the page cache dropped before each run, %d runs each in turn;"
          " ratios of the medians\n" % repeats)
    readers = {
        "lorvane-tag info --json": [tool, "info", "--json", *files],
        "lorvane-tag info": [tool, "info", *files],
        "TagLib (MPEG::File, tag + audio properties)": [peer, "read", *files],
        "floor: open, read 64 KiB + last 128 B, close": [peer, "floor", *files],
    }
    results = {label: ([], 0) for label in readers}
    for _ in range(repeats):
        for label, cmd in readers.items():
            drop_caches()
            t, rss = measure(cmd)
            results[label][0].append(t)
            results[label] = (results[label][0], max(results[label][1], rss))
    for label, runs in results.items():
        row_runs(label, runs, n)
    med = {label: median(runs[0]) for label, runs in results.items()}
    taglib = med["TagLib (MPEG::File, tag + audio properties)"]
    print("  ratio info --json/TagLib  %.2f   (target: at most 0.50)"
          % (med["lorvane-tag info --json"] / taglib))
    print("  ratio info/TagLib         %.2f" % (med["lorvane-tag info"] / taglib))
    if not window:
        return
    folder = os.path.join(work, "window-cold")
    paths = link_folder(files, folder, n)
    info_runs, window_runs = [], []
    for _ in range(repeats):
        drop_caches()
        info_runs.append(measure([tool, "info", *paths])[0])
        drop_caches()
        window_runs.append(run_window(window, folder)["seconds"])
    print("\n  adding the folder of %d files in the window, cold: %.3f s median;"
          " lorvane-tag info cold %.3f s" % (n, median(window_runs), median(info_runs)))
    print("  ratio window/info %.2f   (target: at most 1.50)"
          % (median(window_runs) / median(info_runs)))
    shutil.rmtree(folder, ignore_errors=True)


def repair_section(tool, files, repeats):
    """A dry run of the legacy text repair against info --json over the same files."""
    print("\nlooking for legacy text to repair (a dry run: every file read, its values judged,"
          " nothing written)\nagainst info --json:")
    cmds = {
        "lorvane-tag info --json": [tool, "info", "--json", *files],
        "lorvane-tag repair (dry run)": [tool, "repair", *files],
    }
    # repair exits with 3 when values are left for review: not a failure here.
    # Both run under the same shell, so that its start costs them alike.
    results = interleaved(repeats, {k: ["sh", "-c", '"$0" "$@"; [ $? -ne 1 ]', *v]
                                    for k, v in cmds.items()})
    for label, runs in results.items():
        row_runs(label, runs, len(files))
    med = {label: median(runs[0]) for label, runs in results.items()}
    print("  ratio repair/info --json  %.2f   (target: at most 1.50)"
          % (med["lorvane-tag repair (dry run)"] / med["lorvane-tag info --json"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True, help="lorvane-tag")
    ap.add_argument("--peer", required=True, help="taglib_peer")
    ap.add_argument("--window", help="lorvane-window-bench (the window section is left out"
                    " without it)")
    ap.add_argument("--work", required=True, help="folder for the corpus and copies")
    ap.add_argument("--files", type=int, default=2000)
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--seed", type=int, default=2024)
    ap.add_argument("--cold", action="store_true",
                    help="only the cold-cache comparison (needs root to drop the page cache)")
    ap.add_argument("--only", choices=["adds", "batch"],
                    help="only the window's adds against lorvane-tag info, or only its batch run"
                    " against lorvane-tag batch")
    ap.add_argument("--repair", action="store_true",
                    help="only the repair's dry run against info --json")
    args = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    mutagen_peer = [sys.executable, os.path.join(here, "mutagen_peer.py")]
    corpus = ensure_corpus(args.work, args.files, args.seed)
    files = files_of(corpus)
    n = len(files)
    total = sum(os.path.getsize(p) for p in files)
    print("corpus: %d files, %.1f MiB, in %s" % (n, total / 2**20, corpus))
    if args.cold:
        cold_section(args.tool, args.peer, args.window, files, args.work, args.repeats)
        return
    if args.only:
        if not args.window:
            sys.exit("--only needs --window")
        if args.only == "adds":
            window_section(args.tool, args.window, files, args.work, args.repeats)
        else:
            batch_section(args.tool, args.window, corpus, args.work, args.repeats)
        return
    if args.repair:
        repair_section(args.tool, files, args.repeats)
        return
    print("%d runs each in turn, warm cache; ratios of the medians\n" % args.repeats)

    print("reading every file's tags and audio properties:")
    readers = {
        "lorvane-tag info": [args.tool, "info", *files],
        "lorvane-tag info --json (no pictures written)": [args.tool, "info", "--json", *files],
        "TagLib (MPEG::File, tag + audio properties)": [args.peer, "read", *files],
        "mutagen (MP3: tags + info)": mutagen_peer + ["read", *files],
        "floor: open, read 64 KiB + last 128 B, close": [args.peer, "floor", *files],
    }
    results = interleaved(args.repeats, readers)
    for label, runs in results.items():
        row_runs(label, runs, n)
    med = {label: median(runs[0]) for label, runs in results.items()}
    taglib = med["TagLib (MPEG::File, tag + audio properties)"]
    print("  ratio info/TagLib         %.2f" % (med["lorvane-tag info"] / taglib))
    print("  ratio info --json/TagLib  %.2f   (target: at most 0.50)"
          % (med["lorvane-tag info --json (no pictures written)"] / taglib))
    print("  ratio info/mutagen        %.2f"
          % (med["lorvane-tag info"] / med["mutagen (MP3: tags + info)"]))

    repair_section(args.tool, files, args.repeats)

    if args.window:
        window_section(args.tool, args.window, files, args.work, args.repeats)
        batch_section(args.tool, args.window, corpus, args.work, args.repeats)

    print("\nsetting the ID3v2 title of every file (a fresh copy before each run, rewrites"
          " included;\nlorvane-tag's are on disk when it ends, the peers do not flush):")
    copy = os.path.join(args.work, "copy")
    title = "新标题 New title"
    copies = [os.path.join(copy, os.path.basename(p)) for p in files]
    writers = {
        "lorvane-tag set --Title2": [args.tool, "set", "--Title2", title, *copies],
        "TagLib (ID3v2 title, save)": [args.peer, "set", title, *copies],
        "mutagen (TIT2, save)": mutagen_peer + ["set", title, *copies],
    }
    repeats = max(1, min(args.repeats, 5))
    wresults = interleaved(repeats, writers, fresh_copy(corpus, copy))
    for label, runs in wresults.items():
        row_runs(label, runs, n)
    wmed = {label: median(runs[0]) for label, runs in wresults.items()}
    lor = wmed["lorvane-tag set --Title2"]
    print("  ratio lorvane/TagLib  %.2f   (target: at most 0.50)"
          % (lor / wmed["TagLib (ID3v2 title, save)"]))
    print("  ratio lorvane/mutagen %.2f" % (lor / wmed["mutagen (TIT2, save)"]))
    rewrites = needs_rewrite(args.tool, corpus, title)
    print("  %d of %d files had no room for the new tag (no ID3v2 tag, or too little padding)"
          % (rewrites, n))
    fresh_copy(corpus, copy)()
    flushes = count_flushes(writers["lorvane-tag set --Title2"])
    if flushes is None:
        print("  flushes of lorvane-tag set: strace is missing")
    else:
        print("  lorvane-tag set over %d files: %.3f s (median), %d flushes (%s) for %d files"
              " written anew" % (n, lor, sum(flushes.values()),
                                 ", ".join("%s %d" % kv for kv in sorted(flushes.items()))
                                 or "none", rewrites))

    # The same job once more on the copy just written: every file now has the
    # room its writer left, so this is the cost of a later edit.
    print("\nthe same again on the files just written (each writer's own padding):")
    again = {}
    for label, cmd in writers.items():
        fresh_copy(corpus, copy)()
        measure(cmd)  # the first edit, leaving the writer's padding
        again[label] = interleaved(repeats, {label: cmd})[label]
        row_runs(label, again[label], n)
    shutil.rmtree(copy, ignore_errors=True)
    amed = {label: median(runs[0]) for label, runs in again.items()}
    print("  ratio lorvane/TagLib  %.2f"
          % (amed["lorvane-tag set --Title2"] / amed["TagLib (ID3v2 title, save)"]))
    print("  ratio lorvane/mutagen %.2f"
          % (amed["lorvane-tag set --Title2"] / amed["mutagen (TIT2, save)"]))

    print("\npeak memory against file size:")
    with open(os.path.join(args.work, "clip.mp3"), "rb") as f:
        clip = f.read()
    big = os.path.join(args.work, "big")
    os.makedirs(big, exist_ok=True)
    lyric = "很长的歌词，让标签放不进原来的空间\n" * 400  # forces a whole-file rewrite
    peaks = {}
    for mib in (5, 100):
        path = os.path.join(big, "%dmib.mp3" % mib)
        big_file(path, mib * 2**20, clip)
        _, info_rss = measure([args.tool, "info", "--json", path])
        _, set_rss = measure([args.tool, "set", "--Lyric2", lyric + str(mib), path])
        _, taglib_rss = measure([args.peer, "read", path])
        peaks[mib] = (info_rss, set_rss)
        print("  %3d MiB file: info %6.1f MiB, set (whole rewrite) %6.1f MiB, TagLib read %6.1f MiB"
              % (mib, info_rss / 1024, set_rss / 1024, taglib_rss / 1024))
        os.remove(path)
    grow_info = (peaks[100][0] - peaks[5][0]) / 1024
    grow_set = (peaks[100][1] - peaks[5][1]) / 1024
    print("  growth from 5 to 100 MiB: info %+.1f MiB, set %+.1f MiB" % (grow_info, grow_set))


if __name__ == "__main__":
    main()
