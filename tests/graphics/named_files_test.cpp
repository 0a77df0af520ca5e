// Every loader of the library finds its file by a Windows name: '\'
// separators, and a case that differs from the file on disk.
#include <sys/stat.h>

#include <functional>

#include "movie_fixture.h"

namespace {

// Writes v low byte first, as RIFF needs: 22050, which is 0x5622, becomes 0x22 then 0x56.
void Put(Bytes* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// A tenth of a second of a 22050 Hz 8-bit mono tone.
Bytes SmallWave() {
  Bytes data;
  // 2205 samples at 22050 Hz make 0.1 s, as a square wave with a period of 50 samples.
  for (int i = 0; i < 2205; ++i) data.push_back(uint8_t(i % 50 < 25 ? 0x40 : 0xC0));
  Bytes w = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after this field: 36 bytes of header and format, plus the
  // data.
  Put(&w, uint32_t(36 + data.size()), 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(&w, 16, 4);
  Put(&w, 1, 2);  // PCM
  // Channels 1, then byte rate and block align for one byte per sample, then 8 bits per sample.
  Put(&w, 1, 2);
  Put(&w, 22050, 4);
  Put(&w, 22050, 4);
  Put(&w, 1, 2);
  Put(&w, 8, 2);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put(&w, uint32_t(data.size()), 4);
  w.insert(w.end(), data.begin(), data.end());
  return w;
}

// One piano note, a quarter of a second.
Bytes SmallMidi() {
  // Standard MIDI, format 0, one track, 96 ticks per quarter note; the note is turned off 0x30 =
  // 48 ticks later, a quarter of a second at the default tempo.
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 15,
          0x00, 0xC0, 0x00, 0x00, 0x90, 60, 0x7F, 0x30, 0x80, 60, 0x40, 0x00, 0xFF, 0x2F, 0x00};
}

}  // namespace

TEST_F(MovieTest, EveryLoaderFindsItsFileByAWindowsName) {
  // The directories on disk use the cases shown here, which the names in the cases below do not
  // match.
  for (const char* dir : {"Data", "Data/Se", "Data/Pic", "Data/Bgm", "Data/Movie", "Shots"})
    mkdir(dir, 0700);
  const Bytes wave = SmallWave();
  WriteFileBytes("Data/Se/Hit1.wav", wave);
  BmpSpec bmp;
  bmp.width = bmp.height = 2;
  bmp.bits = PackBmpRows(2, 2, 24, {1, 2, 3, 4});
  WriteFileBytes("Data/Pic/Face.bmp", MakeBmp(bmp));
  WriteFileBytes("Data/Bgm/Tune.mid", SmallMidi());
  WriteFileBytes("Data/Bgm/Song.wav", wave);
  ASSERT_TRUE(movie_test::WriteMovie("Data/Movie/Op.mpg", 5));
  StartScreen();

  const struct {
    const char* what;
    std::function<bool(const char* name)> load;
    const char* name;
  } cases[] = {
      {"static sound", [](const char* n) { return LoadSoundFile(n) != -1; }, "data\\se\\hit1.wav"},
      {"stream sound",
       [](const char* n) {
         // The load mode is switched for this one load only and set back to 0, so later cases load
         // as usual.
         SetSoundLoadMode(2);
         const int h = LoadSoundFile(n);
         SetSoundLoadMode(0);
         return h != -1;
       },
       "DATA\\SE\\HIT1.WAV"},
      {"intro and loop", [](const char* n) { return LoadIntroLoopSoundFiles(n, n) != -1; },
       "Data\\se\\Hit1.wav"},
      {"music sound", [](const char* n) { return PlayMusicSound(n, 1) == 0; }, "data\\SE\\hit1.wav"},
      {"graphic", [](const char* n) { return LoadGraph(n) != -1; }, "data\\pic\\face.BMP"},
      {"movie", [](const char* n) { return LoadGraph(n) != -1; }, "Data\\Movie\\OP.MPG"},
      {"MIDI",
       [](const char* n) {
         const bool ok = PlayMidiFile(n, 1) == 0 && IsMusicFilePlaying() == 0;
         StopMidi();
         return ok;
       },
       "data\\bgm\\tune.mid"},
      {"music file",
       [](const char* n) {
         const bool ok = PlayMusicFile(n, 1) == 0;
         StopMusicFile();
         return ok;
       },
       "data\\bgm\\song.WAV"},
      {"screen capture",
       [](const char* n) {
         // The capture must land in the Shots directory that exists on disk, reached through a
         // lower-case name.
         return SaveScreenRectBmp(0, 0, 8, 8, n) == 0 && FileExists("Shots/cap.bmp");
       },
       "shots\\cap.bmp"},
  };
  // Every case runs even after one fails, and each failure names its loader and the name it was
  // given.
  for (const auto& c : cases) EXPECT_TRUE(c.load(c.name)) << c.what << ": " << c.name;
}
