// Plays a WAV and an MP3, both made by the program itself (a synthesised
// chord as a RIFF WAVE file, and the same encoded to MP3 with LAME), then the
// beep. The WAV plays with a waiting play, the MP3 in the background while
// the program waits for it. Without an audio device (SDL's dummy driver)
// everything plays silently: the sounds still run their time and end.
#include <gralt.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;

// A second of a fading A-major chord, 16-bit mono.
std::vector<short> Chord() {
  std::vector<short> samples(kRate);
  const double notes[] = {440.0, 554.37, 659.25};
  for (int i = 0; i < kRate; ++i) {
    double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (double hz : notes) v += std::sin(2 * M_PI * hz * t);
    samples[i] = static_cast<short>(9000 * v / 3 * (1.0 - t));
  }
  return samples;
}

void Put(std::vector<unsigned char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> MakeWave(const std::vector<short>& samples) {
  std::vector<unsigned char> out;
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  for (char c : {'R', 'I', 'F', 'F'}) out.push_back(c);
  Put(out, 36 + dataBytes, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) out.push_back(c);
  Put(out, 16, 4);
  Put(out, 1, 2);          // PCM
  Put(out, 1, 2);          // mono
  Put(out, kRate, 4);
  Put(out, kRate * 2, 4);  // bytes per second
  Put(out, 2, 2);          // block align
  Put(out, 16, 2);         // bits
  for (char c : {'d', 'a', 't', 'a'}) out.push_back(c);
  Put(out, dataBytes, 4);
  for (short s : samples) Put(out, static_cast<uint16_t>(s), 2);
  return out;
}

std::vector<unsigned char> EncodeMp3(const std::vector<short>& samples) {
  lame_t lame = lame_init();
  lame_set_num_channels(lame, 1);
  lame_set_in_samplerate(lame, kRate);
  lame_set_brate(lame, 96);
  lame_set_mode(lame, MONO);
  std::vector<unsigned char> out(samples.size() * 5 / 4 + 7200);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return {};
  }
  std::vector<short> copy = samples;
  int n = lame_encode_buffer(lame, copy.data(), copy.data(), static_cast<int>(copy.size()),
                             out.data(), static_cast<int>(out.size()));
  int m = n < 0 ? -1 : lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  if (n < 0 || m < 0) return {};
  out.resize(n + m);
  return out;
}

// Services messages until the sound ends, the window closes or the time is up.
void WaitWhilePlaying(int handle, uint32_t limitMs) {
  const uint32_t start = GetMilliCount(0);
  while (IsSoundDataPlaying(handle) == 1 && GetMilliCount(0) - start < limitMs) {
    if (ServiceMessages() != 0) break;
    WaitMilliseconds(10);
  }
  StopSoundData(handle);
}

// Play type 0 returns when the sound has ended; type 1 at once.
void Play(const char* name, const std::vector<unsigned char>& file, int playType) {
  int handle = LoadSoundImage(file.data(), static_cast<int>(file.size()));
  if (handle == -1) {
    std::printf("%s: could not be loaded\n", name);
    return;
  }
  std::printf("%s: playing\n", name);
  PlaySoundData(handle, playType, 1);
  WaitWhilePlaying(handle, 2000);
}

}  // namespace

int main() {
  PresetWindowMode(1);
  SetMainWindowCaption("sound");
  SetAlwaysRun(1);
  if (StartLibrary() == -1) return 1;
  if (GetDirectSoundObject() == nullptr) std::printf("no sound device: nothing will sound\n");

  const std::vector<short> chord = Chord();
  Play("WAV", MakeWave(chord), 0);
  const std::vector<unsigned char> mp3 = EncodeMp3(chord);
  if (mp3.empty()) {
    std::printf("MP3: the encoder failed, skipped\n");
  } else {
    Play("MP3", mp3, 1);
  }
  std::printf("beep\n");
  if (PlayBeep() == 0) {
    WaitMilliseconds(300);
    StopBeep();
  }

  DeleteAllSoundData(0);
  EndLibrary();
  return 0;
}
