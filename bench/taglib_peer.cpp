// The benchmark's peer: the same jobs as lorvane-tag, done with TagLib.
//
//   taglib_peer read FILE...        every file's tags and audio properties,
//                                   one line per file on stdout
//   taglib_peer set TITLE FILE...   sets the ID3v2 title of every file
//   taglib_peer floor FILE...       the least any reader must do: open, read
//                                   the first 64 KiB and the last 128 bytes, close
//
// Build: g++ -O2 -std=c++17 taglib_peer.cpp $(pkg-config --cflags --libs taglib)

#include <fcntl.h>
#include <taglib/audioproperties.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Read(int argc, char** argv) {
  std::string out;
  out.reserve(1 << 20);
  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    TagLib::MPEG::File f(argv[i], true, TagLib::AudioProperties::Average);
    if (!f.isValid()) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      ++failed;
      continue;
    }
    const TagLib::Tag* t = f.tag();
    const TagLib::AudioProperties* p = f.audioProperties();
    out += argv[i];
    out += '\t';
    out += t->title().to8Bit(true);
    out += '\t';
    out += t->artist().to8Bit(true);
    out += '\t';
    out += t->album().to8Bit(true);
    out += '\t';
    out += t->comment().to8Bit(true);
    out += '\t';
    out += t->genre().to8Bit(true);
    out += '\t';
    out += std::to_string(t->year()) + '\t' + std::to_string(t->track());
    if (p) {
      out += '\t' + std::to_string(p->lengthInMilliseconds()) + '\t' +
             std::to_string(p->bitrate()) + '\t' + std::to_string(p->sampleRate()) + '\t' +
             std::to_string(p->channels());
    }
    out += '\n';
    if (out.size() > (1 << 19)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return failed ? 1 : 0;
}

int Set(int argc, char** argv) {
  if (argc < 3) return 2;
  TagLib::String title(argv[2], TagLib::String::UTF8);
  int failed = 0;
  for (int i = 3; i < argc; ++i) {
    TagLib::MPEG::File f(argv[i], false);
    if (!f.isValid()) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      ++failed;
      continue;
    }
    f.ID3v2Tag(true)->setTitle(title);
    if (!f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone)) {
      std::fprintf(stderr, "%s: cannot save\n", argv[i]);
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

int Floor(int argc, char** argv) {
  std::vector<char> buf(64 * 1024);
  char tail[128];
  long long sum = 0;
  for (int i = 2; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    ssize_t n = pread(fd, buf.data(), buf.size(), 0);
    off_t end = lseek(fd, 0, SEEK_END);
    ssize_t m = end >= 128 ? pread(fd, tail, sizeof tail, end - 128) : 0;
    close(fd);
    sum += n + m + buf[0] + tail[0];
  }
  std::printf("%lld\n", sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "read") == 0) return Read(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "set") == 0) return Set(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "floor") == 0) return Floor(argc, argv);
  std::fprintf(stderr, "usage: taglib_peer read FILE... | set TITLE FILE... | floor FILE...\n");
  return 2;
}
