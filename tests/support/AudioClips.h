#pragma once
// Short real MP3 clips for the preview tests, made at test time by sox (a sine
// tone as WAV) and lame (the MP3). Playing runs in real time, so keep them
// short. For Qt Test programs only.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace {

// Whether sox and lame are there; tests skip without them.
inline bool CanMakeClips() {
  return !QStandardPaths::findExecutable("sox").isEmpty() &&
         !QStandardPaths::findExecutable("lame").isEmpty();
}

inline bool RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// Writes an MP3 clip of `seconds` of a 440 Hz tone to `mp3` (44100 Hz,
// stereo, 128 kbit/s). With a `title`, lame adds an ID3v1 tag carrying it;
// without, the file has no tag. False when a tool failed.
inline bool MakeClip(const QString& mp3, double seconds, const QString& title = {}) {
  const QString wav = mp3 + ".wav";
  const bool madeWav = RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                       QString::number(seconds), "sine", "440", "vol", "0.5"});
  QStringList lame = {"--quiet", "-b", "128"};
  if (!title.isEmpty())
    lame << "--id3v1-only"
         << "--tt" << title;
  const bool madeMp3 = madeWav && RunTool("lame", lame << wav << mp3);
  QFile::remove(wav);
  return madeMp3;
}

}  // namespace
