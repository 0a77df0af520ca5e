// Stream-like sounds: adding sources of every kind, what reaches the ring,
// refusals, positions and times, stopping and going on, and the loaders.
#include <cstdlib>
#include <string>
#include <vector>

#include "stream_fixture.h"
#include "test_support.h"

namespace {

// Fixture whose static helpers turn byte buffers into files in the test directory or into
// reference decodes, so each test can compare what streams with a whole decode of the same bytes.
class StreamSound : public StreamTest {
 protected:
  // Writes a file in the test's directory and returns its name.
  static std::string Write(const std::string& name, const Bytes& bytes) {
    WriteFileBytes(name, bytes);
    return name;
  }
  // The whole sound as a static load would decode it.
  static Bytes Decoded(const Bytes& file) {
    // The decoder allocates both the sample block and the format; each is released with std::free
    // after the copy, and a failed decode (negative size) leaves the result empty.
    void* data = nullptr;
    WAVEFORMATEX* format = nullptr;
    int size = DecodeSoundImageToPcm(file.data(), static_cast<int>(file.size()), &data, &format,
                                     nullptr, 0, nullptr, 0);
    Bytes out;
    if (size >= 0) out.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    std::free(data);
    std::free(format);
    return out;
  }
  // Puts the handle after the repeat count, as AddStreamSoundImage takes them; for an MP3 image,
  // type 0 gives a source of Kind 0 and type 1 one of Kind 1, as the later-sources test checks.
  int AddImage(int h, const Bytes& file, int repeat, int type) {
    return AddStreamSoundImage(file.data(), static_cast<int>(file.size()), repeat, h, type);
  }
};

// At 22050 Hz with 16-bit mono samples, one second is 2 * kRate = 44100 bytes, the Chunk size the
// first test expects.
constexpr int kRate = 22050;

}  // namespace

TEST_F(StreamSound, EverySourceKindStreamsWhatAWholeDecodeGives) {
  // Three seconds of 22050 Hz mono: the sound ends while the ring is primed,
  // after several steps of reading, converting or decoding.
  const std::vector<int16_t> pcm = Sine(3 * kRate, 1, kRate, 330);
  // The same tone is encoded three ways; each case is compared with a whole decode of its own
  // file, because lossy encodings do not give back pcm exactly.
  const Bytes wave = MakeWave16(1, kRate, pcm);
  const Bytes mp3 = Mp3Encode(pcm, 1, kRate, 64);
  const Bytes ogg = OggEncode(pcm, 1, kRate);
  // mode is the load mode, fromFile picks a file name over a memory image, and kind is the
  // Sources[0].Kind the sound must end up with.
  struct Case {
    const char* name;
    const Bytes* file;
    int mode;
    bool fromFile;
    int kind;  // what the source becomes
  } cases[] = {
      {"WAVE decoded at add", &wave, 0, true, 0},
      {"WAVE kept in memory", &wave, 1, false, 0},
      {"WAVE read while playing", &wave, 2, true, 2},
      {"MP3 decoded at add", &mp3, 0, false, 0},
      {"MP3 converted while playing", &mp3, 1, true, 1},
      {"MP3 read and converted while playing", &mp3, 2, true, 2},
      {"Ogg kept in memory", &ogg, 1, false, 0},
      {"Ogg decoded while playing", &ogg, 2, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes expected = Decoded(*c.file);
    // Guards against a failed reference decode, which Decoded returns as an empty buffer and which
    // would make every comparison below trivially short.
    ASSERT_GT(expected.size(), 100000u);
    ASSERT_EQ(SetSoundLoadMode(c.mode), 0);
    const std::string name = Write("source.snd", *c.file);
    int h;
    if (c.mode == 0) {  // a load in mode 0 is static: add the source directly
      h = AddSoundData();
      int added = c.fromFile ? AddStreamSoundFile(name.c_str(), 0, h, 0) : AddImage(h, *c.file, 0, 0);
      ASSERT_EQ(added, 0);
    } else {
      h = c.fromFile ? LoadSoundFile(name.c_str())
                     : LoadSoundImage(c.file->data(), static_cast<int>(c.file->size()));
    }
    ASSERT_GE(h, 0);
    SoundData* s = Sound(h);
    EXPECT_EQ(s->Kind, 1);
    EXPECT_EQ(s->Sources[0].Kind, c.kind);
    EXPECT_EQ(s->Chunk, 2 * kRate);
    // Play with restart primes the ring before returning; the sound ends during that priming, so
    // EndFlag is already 1 and EndPosition equals the decoded length.
    ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
    EXPECT_EQ(s->EndFlag, 1);
    EXPECT_EQ(s->EndPosition, static_cast<int>(expected.size()));
    const Bytes ring = RingBytes(h);
    EXPECT_TRUE(Slice(ring, 0, expected.size()) == expected);
    // Past EndPosition the ring holds zero bytes, which is silence for 16-bit PCM.
    EXPECT_EQ(Slice(ring, expected.size(), 1000), Bytes(1000, 0));
    DeleteSoundData(h, 0);
  }
  // Raw data in memory stands for a file in either stream mode.
  const WAVEFORMATEX format = PcmFormat(1, kRate, 16);
  for (int mode : {1, 2}) {
    SetSoundLoadMode(mode);
    int h = LoadSoundRawPcm(pcm.data(), static_cast<int>(pcm.size() * 2), &format, 18);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Sound(h)->Sources[0].Kind, 0);
    ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
    // The WAVE's data starts after its 44-byte header, and pcm.size() * 2 is the byte length of
    // the 16-bit samples.
    EXPECT_TRUE(Slice(RingBytes(h), 0, pcm.size() * 2) == Slice(wave, 44, pcm.size() * 2));
    DeleteSoundData(h, 0);
  }
  // Each case above deletes its sound, so any further live buffer would be one a streamed source
  // left behind.
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), 3);  // primary, silent and beep buffers
}

TEST_F(StreamSound, SetPositionTakesEffectAtThePlayWithoutRestart) {
  // Streamed sources seek their stream (WAVE) or their decoder (Ogg).
  const std::vector<int16_t> pcm = Sine(3 * kRate, 1, kRate, 330);
  const Bytes wave = MakeWave16(1, kRate, pcm);
  const Bytes ogg = OggEncode(pcm, 1, kRate);
  for (const Bytes* file : {&wave, &ogg}) {
    const Bytes expected = Decoded(*file);
    SetSoundLoadMode(2);
    int h = LoadSoundFile(Write("seek.snd", *file).c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(Sound(h)->Sources[0].Kind, 2);
    ASSERT_EQ(PlaySoundData(h, 3, 1), 0);
    ASSERT_EQ(StopSoundData(h), 0);
    ASSERT_EQ(SetSoundDataTime(2000, h), 0);
    // 2000 ms at 44100 bytes per second is 88200 bytes, which is 2 * 2 * kRate.
    EXPECT_EQ(GetSoundDataPosition(h), 2 * 2 * kRate);
    ASSERT_EQ(PlaySoundData(h, 1, 0), 0);
    // 4 * kRate bytes are the two skipped seconds; the rest must stream from there and end the
    // sound at exactly that length.
    const size_t rest = expected.size() - 4 * kRate;
    EXPECT_TRUE(Slice(RingBytes(h), 0, rest) == Slice(expected, 4 * kRate, rest));
    EXPECT_EQ(Sound(h)->EndPosition, static_cast<int>(rest));
    DeleteSoundData(h, 0);
  }
}

TEST_F(StreamSound, LaterSourcesAreConvertedToTheRingsFormat) {
  // A WAVE first source fixes the ring at 22050 Hz mono 16-bit; an MP3 of that
  // rate follows, decoded at add, kept compressed, and read while playing.
  const std::vector<int16_t> pcm = Sine(kRate / 2, 1, kRate, 500);
  const Bytes wave = MakeWave16(1, kRate, pcm);
  const Bytes mp3 = Mp3Encode(pcm, 1, kRate, 64);
  const Bytes mp3Pcm = Decoded(mp3);
  const std::string mp3File = Write("later.mp3", mp3);
  SetSoundLoadMode(1);
  int h = AddSoundData();
  ASSERT_EQ(AddImage(h, wave, 0, 1), 0);
  ASSERT_EQ(AddImage(h, mp3, 0, 0), 0);
  ASSERT_EQ(AddImage(h, mp3, 0, 1), 0);
  ASSERT_EQ(AddStreamSoundFile(mp3File.c_str(), 0, h, 2), 0);
  SoundData* s = Sound(h);
  EXPECT_EQ(s->Sources[1].Kind, 0);
  EXPECT_EQ(s->Sources[2].Kind, 1);
  EXPECT_EQ(s->Sources[3].Kind, 2);
  EXPECT_EQ(s->Sources[3].SameFormat, 0);
  EXPECT_EQ(s->SourceOwned[3], 1);
  ASSERT_EQ(PlayStreamSound(h, 1, 1), 0);
  // Expected ring: the WAVE's samples after its 44-byte header, then one full MP3 decode for each
  // MP3 source, three in all, whichever way it was added.
  Bytes expected = Slice(wave, 44, wave.size() - 44);
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), mp3Pcm.begin(), mp3Pcm.end());
  EXPECT_TRUE(Slice(RingBytes(h), 0, expected.size()) == expected);
  EXPECT_EQ(s->EndPosition, static_cast<int>(expected.size()));
}

TEST_F(StreamSound, RefusedSourcesAreLoggedAndChangeNothing) {
  const Bytes wave = Wave44k(16, 2, Ramp(4000, 0));
  int fixed = LoadSoundImage(wave.data(), static_cast<int>(wave.size()));
  // Adding to a sound that is not stream-like fails; its log line is counted once below.
  EXPECT_EQ(AddImage(fixed, wave, 0, 1), -1);

  SetSoundLoadMode(1);
  int h = AddSoundData();
  // Nine sources fit; the tenth is refused and SourceCount stays 9.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(AddImage(h, wave, 0, 1), 0);
  EXPECT_EQ(AddImage(h, wave, 0, 1), -1);  // a tenth
  EXPECT_EQ(Sound(h)->SourceCount, 9);
  int p = AddSoundData();
  ASSERT_EQ(AddImage(p, wave, 0, 1), 0);
  ASSERT_EQ(PlayStreamSound(p, 3, 1), 0);
  EXPECT_EQ(AddImage(p, wave, 0, 1), -1);  // while it plays
  EXPECT_EQ(Sound(p)->SourceCount, 1);

  // A missing file, junk bytes as image or file, a null image and a handle that names no sound are
  // each refused.
  EXPECT_EQ(AddStreamSoundFile("missing.wav", 0, h, 2), -1);
  const Bytes junk(100, 7);
  int j = AddSoundData();
  EXPECT_EQ(AddImage(j, junk, 0, 1), -1);
  EXPECT_EQ(AddStreamSoundFile(Write("junk.wav", junk).c_str(), 0, j, 2), -1);
  EXPECT_EQ(AddStreamSoundImage(nullptr, 10, 0, j, 1), -1);
  EXPECT_EQ(AddImage(0x20000 | 300, wave, 0, 1), -1);

  // Messages are matched whole, trailing CRLF included, so each count is of whole log lines.
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "ストリーム風サウンドの制御データ領域がいっぱいです\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "既に再生中のストリームサウンドデータにデータを追加しようとしました\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "右記のＷＡＶファイルのロードに失敗しました：missing.wav \r\n"), 1u);
  EXPECT_EQ(CountOf(log, "右記のＷＡＶファイルのセットアップに失敗しました：junk.wav \r\n"), 1u);
  EXPECT_EQ(CountOf(log, "ＷＡＶファイルのストリームイメージのセットアップに失敗しました \r\n"), 4u);
  EXPECT_EQ(CountOf(log, "ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \r\n"), 1u);
}

TEST_F(StreamSound, RepeatCountsOutsideASignedByteAreRefused) {
  const Bytes wave = Wave44k(16, 2, Ramp(4000, 0));
  const std::string file = Write("r.wav", wave);
  SetSoundLoadMode(1);
  int h = AddSoundData();
  for (int repeat : {-1, 0, 127}) {
    ASSERT_EQ(AddImage(h, wave, repeat, 1), 0) << repeat;
    EXPECT_EQ(Sound(h)->Sources[Sound(h)->SourceCount - 1].Repeat, repeat);
  }
  // -2 is refused as well, so below -1 no count is taken; 127 is accepted and 128 is the first
  // positive count refused.
  for (int repeat : {128, 255, 256, -2, -129, 1 << 30}) {
    SCOPED_TRACE(repeat);
    EXPECT_EQ(AddImage(h, wave, repeat, 1), -1);
    EXPECT_EQ(AddStreamSoundFile(file.c_str(), repeat, h, 2), -1);
    // Each refusal, by image or by file, leaves only the three sources added above.
    EXPECT_EQ(Sound(h)->SourceCount, 3);
  }
}

TEST_F(StreamSound, FailedPrimingReturnsMinusOneAndLeavesTheSoundStopped) {
  const Bytes wave = Wave44k(8, 1, Ramp(2 * 44100, 5));
  SetSoundLoadMode(1);
  int h = AddSoundData();
  ASSERT_EQ(AddImage(h, wave, 0, 1), 0);
  // Each fault fails one step of priming, locking the buffer or starting it; the call must return
  // -1 and the sound stay stopped.
  for (plat::Fault fault : {plat::Fault::DsoundLock, plat::Fault::DsoundPlay}) {
    SCOPED_TRACE(fault);
    plat::test::FailNext(fault);
    EXPECT_EQ(PlayStreamSound(h, 1, 1), -1);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    // Nothing fills or starts it behind the caller's back.
    const Bytes ring = RingBytes(h);
    const int read = Sound(h)->ReadPosition;
    ServiceMessages();
    EXPECT_EQ(RingBytes(h), ring);
    EXPECT_EQ(Sound(h)->ReadPosition, read);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
  }
  // With no fault pending the same sound primes and plays; 2 * 44100 bytes are the whole two
  // seconds of 8-bit mono data.
  EXPECT_EQ(PlayStreamSound(h, 1, 1), 0);
  EXPECT_EQ(IsStreamSoundPlaying(h), 1);
  EXPECT_EQ(Slice(RingBytes(h), 0, 2 * 44100), Slice(wave, 44, 2 * 44100));
}

TEST_F(StreamSound, PositionsAndTimesWalkTheChain) {
  // One second, then two seconds, of 44100 Hz 16-bit stereo.
  const Bytes first = Wave44k(16, 2, Ramp(176400, 0));
  // 176400 bytes are one second of 44100 Hz 16-bit stereo at 4 bytes a frame, so the chain is
  // three seconds long.
  const Bytes second = Wave44k(16, 2, Ramp(2 * 176400, 9));
  SetSoundLoadMode(1);
  int h = AddSoundData();
  ASSERT_EQ(AddImage(h, first, 0, 1), 0);
  ASSERT_EQ(AddImage(h, second, 0, 1), 0);

  // The first source holds 1000 ms, so 1500 ms lies 500 ms, that is 88200 bytes, into source 1.
  EXPECT_EQ(SetStreamSoundTime(1500, h), 0);
  EXPECT_EQ(Sound(h)->CurrentSource, 1);
  EXPECT_EQ(Sound(h)->ReadPosition, 88200);
  EXPECT_EQ(GetStreamSoundTime(h), 1500);
  EXPECT_EQ(GetSoundDataPosition(h), 176400 + 88200);
  // 1001 ms is 176400 + 176.4 bytes; 176.4 rounds down to 176, a multiple of the 4-byte frame.
  EXPECT_EQ(SetSoundDataTime(1001, h), 0);  // rounded down to a whole frame
  EXPECT_EQ(Sound(h)->ReadPosition, 176);

  // Valid positions run below the 529200-byte total; 3 * 176400 - 4, the last frame, is accepted
  // below.
  EXPECT_EQ(SetStreamSoundPosition(3 * 176400, h), -1);  // the total: past the end
  EXPECT_EQ(SetStreamSoundTime(3000, h), -1);
  EXPECT_EQ(SetStreamSoundPosition(-4, h), -1);
  // The refused sets left the position where 1001 ms put it.
  EXPECT_EQ(GetStreamSoundPosition(h), 176400 + 176);
  EXPECT_EQ(SetSoundDataPosition(3 * 176400 - 4, h), 0);
  EXPECT_EQ(GetStreamSoundPosition(h), 3 * 176400 - 4);
  EXPECT_EQ(SetStreamSoundPosition(10, h), 0);
  EXPECT_EQ(GetStreamSoundPosition(h), 10);
  EXPECT_EQ(Sound(h)->CurrentSource, 0);

  // Values that name no stream sound make every call return -1.
  for (int bad : {0x20000 | 400, 0x10000, -1}) {
    EXPECT_EQ(SetStreamSoundPosition(0, bad), -1);
    EXPECT_EQ(GetStreamSoundTime(bad), -1);
    EXPECT_EQ(PlayStreamSound(bad, 1, 1), -1);
    EXPECT_EQ(StopStreamSound(bad), -1);
    EXPECT_EQ(IsStreamSoundPlaying(bad), -1);
  }
}

TEST_F(StreamSound, PlayWithoutRestartGoesOnFromTheReadPosition) {
  // 44100 bytes are one second of 8-bit mono at 44100 Hz.
  constexpr int kChunk = 44100;
  const Bytes data = Ramp(10 * kChunk, 1);
  const Bytes file = Wave44k(8, 1, data);
  SetSoundLoadMode(1);
  int h = AddSoundData();
  ASSERT_EQ(AddImage(h, file, 0, 1), 0);
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
  StepTo(h, kChunk / 2);
  ASSERT_EQ(StopSoundData(h), 0);
  EXPECT_EQ(IsSoundDataPlaying(h), 0);
  EXPECT_EQ(Cursor(h), 0u);  // rewound
  // What was heard is half a second; the read position is four seconds on.
  EXPECT_EQ(GetSoundDataPosition(h), 4 * kChunk);
  // Without restart the ring is filled from the read position, bytes 4 * kChunk onward of data.
  ASSERT_EQ(PlaySoundData(h, 1, 0), 0);
  EXPECT_EQ(Slice(RingBytes(h), 0, 4 * kChunk), Slice(data, 4 * kChunk, 4 * kChunk));
  // Restart drops the read position and refills from the first byte.
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
  EXPECT_EQ(Slice(RingBytes(h), 0, 4 * kChunk), Slice(data, 0, 4 * kChunk));
}

TEST_F(StreamSound, IntroLoopLoadersChainIntroOnceThenTheLoop) {
  const Bytes intro = Wave44k(8, 1, Ramp(30000, 1));
  const Bytes loop = Wave44k(8, 1, Ramp(50000, 100));
  const std::string introFile = Write("intro.wav", intro);
  const std::string loopFile = Write("loop.wav", loop);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(SetSoundLoadMode(mode), 0);
    int files = LoadIntroLoopSoundFiles(introFile.c_str(), loopFile.c_str());
    int images = LoadIntroLoopSoundImages(intro.data(), static_cast<int>(intro.size()),
                                          loop.data(), static_cast<int>(loop.size()));
    for (int h : {files, images}) {
      ASSERT_GE(h, 0);
      EXPECT_EQ(Sound(h)->SourceCount, 2);
      EXPECT_EQ(Sound(h)->Sources[0].Repeat, 0);
      EXPECT_EQ(Sound(h)->Sources[1].Repeat, -1);
      ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
      // The intro's 30000 data bytes once, then the loop's 50000 again and again until four
      // seconds are covered: 30000 + 3 * 50000 = 180000 is at least 4 * 44100.
      Bytes expected = Slice(intro, 44, 30000);
      while (expected.size() < 4u * 44100) expected.insert(expected.end(), loop.begin() + 44, loop.end());
      EXPECT_TRUE(Slice(RingBytes(h), 0, 4 * 44100) == Slice(expected, 0, 4 * 44100));
      // The loop's repeat of -1 has no end, so EndFlag stays 0.
      EXPECT_EQ(Sound(h)->EndFlag, 0);
    }
    // Clears the table so each mode starts empty, which the count of 1 after the failed load
    // relies on.
    EXPECT_EQ(DeleteAllSoundData(0), 0);
  }
  // A loop that cannot be added fails the load and leaves the sound behind.
  EXPECT_EQ(LoadIntroLoopSoundFiles(introFile.c_str(), "missing.wav"), -1);
  EXPECT_EQ(SoundTable.Count, 1);
  EXPECT_EQ(Sound(0x20000)->SourceCount, 1);
  // Once the device is shut down, even the valid files no longer load.
  TermSoundDevice();
  EXPECT_EQ(LoadIntroLoopSoundFiles(introFile.c_str(), loopFile.c_str()), -1);
}

TEST_F(StreamSound, FailedConversionHeaderIsRetriedAtTheNextRefill) {
  const std::vector<int16_t> pcm = Sine(8 * kRate, 1, kRate, 330);
  const Bytes mp3 = Mp3Encode(pcm, 1, kRate, 64);
  const Bytes expected = Decoded(mp3);
  SetSoundLoadMode(1);
  int h = LoadSoundImage(mp3.data(), static_cast<int>(mp3.size()));
  ASSERT_EQ(Sound(h)->Sources[0].Kind, 1);
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
  // Chunk is read from the sound; eight seconds of audio leave refills to do well past the four
  // primed chunks.
  const int chunk = Sound(h)->Chunk;
  StepTo(h, chunk + 100);
  // Closing the conversion stream makes the next header unpreparable.
  plat::AcmStream* conversion = Sound(h)->Sources[0].Conversion;
  Sound(h)->Sources[0].Conversion = nullptr;
  EXPECT_EQ(RefillStreamSound(h), -1);
  // WritePosition stays at 4 * chunk, where priming left it, so the failed refill wrote nothing.
  EXPECT_EQ(Sound(h)->WritePosition, 4 * chunk);
  Sound(h)->Sources[0].Conversion = conversion;
  // With the stream restored, the chunk that failed is converted on this refill, and the next call
  // adds the one after it.
  EXPECT_EQ(RefillStreamSound(h), 0);
  EXPECT_EQ(RefillStreamSound(h), 0);
  const Bytes ring = RingBytes(h);
  // Bytes 4 * chunk to 6 * chunk match the decode at the same offset, so the retried chunk was
  // neither skipped nor written twice.
  EXPECT_TRUE(Slice(ring, 4 * chunk, 2 * chunk) == Slice(expected, 4 * chunk, 2 * chunk));
}
