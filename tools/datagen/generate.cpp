/*
 * Produces the game's data folder. Images are drawn by DrawImage and written as PNG or BMP, with
 * an optional grey mask built from the same canvas's coverage. Sounds are synthesized
 * deterministically from each file name and encoded as WAV or MP3, and all sound files are
 * byte-inverted; images are inverted only when their file entry says so. Maps are stored as
 * little-endian int32 cells. Every file goes through WriteFile's write-then-rename. UpdateDataSet
 * compares a stored fingerprint to choose between a full rebuild and filling in only missing
 * files.
 */
#include "generate.h"

#include <lame/lame.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "art.h"

namespace datagen {

namespace {

// Little-endian: 0x1234 is stored as 34 12.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
// Low half first, so 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// libpng write callback; the io pointer is the Bytes buffer that EncodePng registers with
// png_set_write_fn, and each chunk is appended to it.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// A deterministic noise source per sound, so the set is the same every run.
struct Noise {
  // Seeded with HashOf of the file name, so each sound gets its own repeatable sequence.
  uint32_t state;
  double Next() {
    // A linear congruential step; the arithmetic wraps modulo 2^32 because it is unsigned.
    state = state * 1664525u + 1013904223u;
    // Takes bits 8..23 of the state and maps them to [-1, 1): 0 gives -1.0, and 0xFFFF gives about
    // 0.99997.
    return ((state >> 8) & 0xFFFF) / 32768.0 - 1.0;
  }
};

// 32-bit FNV-1a over the name's bytes, read as unsigned so the result does not depend on char
// signedness.
uint32_t HashOf(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
  return h;
}

// A generated file that is there (an empty one is a write cut short).
bool Present(const std::string& outDir, const char* gamePath) {
  // The error_code overload turns a missing file into a false result instead of an exception.
  std::error_code ec;
  const auto size = std::filesystem::file_size(HostFile(outDir, gamePath), ec);
  return !ec && size > 0;
}

// Plain substring test. A name can match several tests below, so the order of the tests decides
// which one applies.
bool Contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

// Scales a sound so that its loudest sample reaches `peak` of full scale.
std::vector<int16_t> Level(const std::vector<double>& v, double peak) {
  // The gain maps the loudest sample to peak*32767. For example, loudest 2.0 and peak 0.25 give
  // gain 4095.875, so -2.0 becomes -8192. An all-zero sound gets gain 0 instead of a division by
  // zero.
  double loudest = 0;
  for (double x : v) loudest = std::max(loudest, std::fabs(x));
  const double gain = loudest > 0 ? peak * 32767 / loudest : 0;
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(std::lround(v[i] * gain));
  return out;
}

// The duration is set from the name, and later tests override earlier ones: a name containing both
// "power" and "gun09" gets 0.1 s.
std::vector<int16_t> Effect(const SoundFile& s, int rate) {
  Noise n{HashOf(s.file)};
  const char* f = s.file;
  double seconds = 0.2;
  if (Contains(f, "bom")) seconds = 0.6;
  if (Contains(f, "si.wav")) seconds = 0.9;
  if (Contains(f, "power") || Contains(f, "gun11")) seconds = 0.5;
  if (Contains(f, "gun09") || Contains(f, "pyoro")) seconds = 0.1;
  const int count = static_cast<int>(seconds * rate);
  std::vector<double> out(count);
  double phase = 0, low = 0;
  for (int i = 0; i < count; ++i) {
    // t is the time in seconds and u the fraction of the sound played; decay falls from 1 to about
    // 0.018 at the end.
    const double t = double(i) / rate, u = double(i) / count, decay = std::exp(-4.0 * u);
    double v = 0;
    // The first matching branch wins, so a name containing both "hit" and "gun" gets the hit
    // sound.
    if (Contains(f, "hit")) {
      low += 0.5 * (n.Next() - low);
      v = (0.6 * n.Next() + 0.6 * std::sin(2 * M_PI * 90 * t)) * std::exp(-12.0 * u);
    } else if (Contains(f, "swing")) {
      // k rises from 0.05 to 0.55 mid-sound and back down, opening a one-pole low-pass on the
      // noise, while sin(pi*u) swells the level.
      const double k = 0.05 + 0.5 * std::sin(M_PI * u);
      low += k * (n.Next() - low);
      v = 1.5 * low * std::sin(M_PI * u);
    } else if (Contains(f, "bom") || Contains(f, "don")) {
      // A heavily smoothed noise rumble under a sine falling from 70 to 40 Hz.
      low += 0.08 * (n.Next() - low);
      v = (2.5 * low + 0.5 * std::sin(2 * M_PI * (70 - 30 * u) * t)) * decay;
    } else if (Contains(f, "bosu")) {
      // The phase is integrated from the instantaneous frequency, 200 Hz falling to 60 Hz, so the
      // glide has no jumps.
      phase += 2 * M_PI * (200 - 140 * u) / rate;
      v = std::sin(phase) * decay;
    } else if (Contains(f, "power") || Contains(f, "pyoro")) {
      phase += 2 * M_PI * (300 + 1100 * u) / rate;
      // A square wave from the sign of a sine sweeping 300 to 1400 Hz, fading linearly.
      v = (std::sin(phase) > 0 ? 0.5 : -0.5) * (1 - u);
    } else if (Contains(f, "si.wav")) {
      // A sine falling from 880 to 120 Hz with a linear fade.
      phase += 2 * M_PI * (880 - 760 * u) / rate;
      v = std::sin(phase) * (1 - u);
    } else if (Contains(f, "gun")) {
      phase += 2 * M_PI * (1200 - 800 * u) / rate;
      // A square wave falling from 1200 to 400 Hz with added noise.
      v = ((std::sin(phase) > 0 ? 0.4 : -0.4) + 0.3 * n.Next()) * decay;
    } else {
      // Any other name gets decaying white noise.
      v = n.Next() * decay;
    }
    out[i] = v;
  }
  return Level(out, kEffectPeak);
}

// A short vowel: a buzzing source through two resonances, the pitch gliding.
std::vector<int16_t> Voice(const SoundFile& s, int rate) {
  // The base pitch in Hz is chosen by name; a later match overrides an earlier one.
  const char* f = s.file;
  double base = 200;
  if (Contains(f, "asa")) base = 230;
  if (Contains(f, "goblin")) base = 330;
  if (Contains(f, "kobo")) base = 280;
  if (Contains(f, "velko")) base = 110;
  if (Contains(f, "dorvan")) base = 85;
  if (Contains(f, "zenoke")) base = 160;
  if (Contains(f, "popo")) base = 520;
  if (Contains(f, "pelt")) base = 130;
  const uint32_t h = HashOf(f);
  // h % 5 picks a length from 0.30 to 0.58 s in 0.07 s steps.
  const double seconds = 0.3 + (h % 5) * 0.07, glide = ((h >> 4) % 7 - 3) * 0.12;
  // The two resonance frequencies fall within 500..899 Hz and 1100..1999 Hz, chosen by different
  // hash bits.
  const double f1 = 500 + (h >> 8) % 400, f2 = 1100 + (h >> 12) % 900;
  const int count = static_cast<int>(seconds * rate);
  std::vector<double> out(count);
  double phase = 0, y1a = 0, y1b = 0, y2a = 0, y2b = 0;
  const double r = 0.97;
  // Two-pole resonators, y = x + 2r cos(w) y1 - r*r y2. A pole radius of 0.97, below 1, keeps them
  // stable and sets their bandwidth.
  const double c1 = 2 * r * std::cos(2 * M_PI * f1 / rate), c2 = 2 * r * std::cos(2 * M_PI * f2 / rate);
  for (int i = 0; i < count; ++i) {
    const double u = double(i) / count;
    // The phase counts cycles, not radians; the pitch glides with u and has a 3% vibrato.
    phase += (base * (1 + glide * u) * (1 + 0.03 * std::sin(30 * u))) / rate;
    // A sawtooth in [-1, 1) from the fractional part of the phase.
    const double src = 2 * (phase - std::floor(phase)) - 1;
    const double a = src + c1 * y1a - r * r * y1b;
    y1b = y1a;
    y1a = a;
    const double b = src + c2 * y2a - r * r * y2b;
    y2b = y2a;
    y2a = b;
    // Attack over the first 5% (u*20 reaches 1) and release over the last sixth.
    const double env = std::min(1.0, u * 20) * std::min(1.0, (1 - u) * 6);
    out[i] = (0.04 * a + 0.03 * b + 0.2 * src) * env;
  }
  return Level(out, kVoicePeak);
}

// A few bars of a tune: a lead on a pentatonic walk over a bass line.
std::vector<int16_t> Music(const SoundFile& s, int rate) {
  Noise n{HashOf(s.file)};
  // The fanfare is picked by name; it is shorter, climbs the scale in order and fades out.
  const bool fanfare = Contains(s.file, "04.mp3");
  const double seconds = fanfare ? 3.0 : 6.0;
  // The tempo is 100..160 bpm in steps of 15; a hash of 2 gives 130 bpm, so a beat lasts 0.4615 s.
  const double beat = 60.0 / (100 + (HashOf(s.file) % 5) * 15);
  // The root is 110 Hz raised by 0..6 semitones.
  const double root = 110.0 * std::pow(2.0, (HashOf(s.file) % 7) / 12.0);
  static const int kScale[] = {0, 2, 4, 7, 9, 12, 14, 16};
  const int count = static_cast<int>(seconds * rate);
  std::vector<double> out(count);
  int step = 3;
  double lead = 0, bass = 0, noteFreq = root * 2;
  int lastNote = -1;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / rate;
    // Notes change every half beat.
    const int note = static_cast<int>(t / (beat / 2));
    if (note != lastNote) {
      lastNote = note;
      // Next()*2.5 truncates toward zero, giving a step of -2..+2, and the result is clamped to
      // scale degrees 0..7. Noise is drawn once per note even for the fanfare.
      step = std::max(0, std::min(7, step + static_cast<int>(n.Next() * 2.5)));
      // The fanfare climbs degrees 0 through 7, and note%8 wraps it back to 0.
      if (fanfare) step = std::min(7, note % 8);
      noteFreq = root * 2 * std::pow(2.0, kScale[step] / 12.0);
    }
    // inNote runs from 0 to 1 within each note, driving the lead's plucked exp(-3x) envelope.
    const double inNote = std::fmod(t, beat / 2) / (beat / 2);
    lead += noteFreq / rate;
    const int bar = static_cast<int>(t / (beat * 4));
    // The bass phase advances at root/2, with alternate bars raised by a factor of 1.335.
    bass += root / 2 * (bar % 2 ? 1.335 : 1.0) / rate;
    const double v = 0.25 * ((lead - std::floor(lead)) < 0.5 ? 1 : -1) * std::exp(-3 * inNote) +
                     0.35 * std::sin(2 * M_PI * bass);
    // The fanfare fades over its last half second: (3 - t)*2 drops below 1 after t = 2.5 s.
    const double fade = fanfare ? std::min(1.0, (seconds - t) * 2) : 1.0;
    out[i] = v * fade;
  }
  return Level(out, kMusicPeak);
}

bool WriteImage(const std::string& outDir, const ImageFile& f, const Canvas& cv, bool asMask,
                std::string* error) {
  // The buffer is sized from the file's dimensions while the loop follows the canvas, so the two
  // must match.
  std::vector<uint8_t> rgb(static_cast<size_t>(f.width) * f.height * 3);
  for (size_t i = 0; i < cv.color.size(); ++i) {
    // A mask is grey, with each channel equal to the pixel's coverage.
    const Rgb c = asMask ? Rgb{cv.alpha[i], cv.alpha[i], cv.alpha[i]} : cv.color[i];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  Bytes bytes = f.format == ImageFormat::Png ? EncodePng(f.width, f.height, rgb.data())
                                             : EncodeBmp(f.width, f.height, rgb.data());
  if (bytes.empty()) {
    *error = std::string("cannot encode ") + f.file;
    return false;
  }
  // Inversion is applied to the whole encoded file, headers included.
  if (f.inverted) InvertBytes(bytes);
  return WriteFile(HostFile(outDir, f.file), bytes, error);
}

}  // namespace

// Returns an empty buffer on any failure, which callers treat as an encode error.
Bytes EncodePng(int width, int height, const uint8_t* rgb) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  // libpng longjmps back here on an error; the structs are destroyed and nothing partial is
  // returned.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // png_write_row takes a non-const pointer. Rows are width*3 bytes, written top to bottom.
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeBmp(int width, int height, const uint8_t* rgb) {
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, so 16 are used.
  const int rowBytes = (width * 3 + 3) & ~3;
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  // The file size is the 54 header bytes (14 file header plus the 40-byte info header) plus the
  // pixel data.
  Put32(out, 54 + rowBytes * height);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));  // bottom-up rows
  Put16(out, 1);
  Put16(out, 24);
  // Uncompressed, followed by the image data size and the two resolution fields in pixels per
  // metre.
  Put32(out, 0);
  Put32(out, rowBytes * height);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // BMP stores rows bottom-up and each pixel in blue, green, red order.
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = rgb + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      out.push_back(row[x * 3 + 2]);
      out.push_back(row[x * 3 + 1]);
      out.push_back(row[x * 3]);
    }
    for (int pad = width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

Bytes EncodeWave(const std::vector<int16_t>& samples, int rate) {
  Bytes out;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  for (char c : std::string("RIFF")) out.push_back(c);
  // The RIFF size counts the whole file minus its first 8 bytes.
  Put32(out, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) out.push_back(c);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<uint32_t>(rate));
  // The byte rate is rate*2 and the block align is 2, for one 16-bit channel.
  Put32(out, static_cast<uint32_t>(rate * 2));
  Put16(out, 2);
  Put16(out, 16);
  for (char c : std::string("data")) out.push_back(c);
  Put32(out, dataBytes);
  // Casting to uint16 keeps the two's-complement bits, which Put16 writes little-endian.
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

Bytes EncodeMp3(const std::vector<int16_t>& samples, int rate) {
  lame_t lame = lame_init();
  if (!lame) return Bytes();
  lame_set_num_channels(lame, 1);
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_brate(lame, 64);
  lame_set_mode(lame, MONO);
  lame_set_quality(lame, 7);
  lame_set_bWriteVbrTag(lame, 0);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return Bytes();
  }
  const int frames = static_cast<int>(samples.size());
  // The output buffer allows 1.25 bytes per sample plus a fixed margin; the flush appends after
  // the bytes the encoder wrote.
  Bytes out(static_cast<size_t>(frames) * 5 / 4 + 7200 * 2);
  // lame_encode_buffer takes non-const short pointers, so the samples are copied; the same channel
  // is passed as left and right.
  std::vector<short> copy(samples.begin(), samples.end());
  const int n = lame_encode_buffer(lame, copy.data(), copy.data(), frames, out.data(),
                                   static_cast<int>(out.size()));
  // The flush is skipped when encoding already failed, and m = -1 then marks the failure.
  const int m = n < 0 ? -1 : lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  if (n < 0 || m < 0) return Bytes();
  out.resize(static_cast<size_t>(n + m));
  return out;
}

// Bitwise NOT of every byte; applying it twice restores the original.
void InvertBytes(Bytes& bytes) {
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
}

// Music runs at 44100 Hz; voices, effects and any kind not listed run at 22050 Hz.
std::vector<int16_t> SynthesizeSound(const SoundFile& sound, int* rate) {
  switch (sound.kind) {
    case SoundKind::Music:
      *rate = 44100;
      return Music(sound, *rate);
    case SoundKind::Voice:
      *rate = 22050;
      return Voice(sound, *rate);
    case SoundKind::Effect:
      break;
  }
  *rate = 22050;
  return Effect(sound, *rate);
}

std::string HostFile(const std::string& outDir, const char* gamePath) {
  char host[256];
  ToHostPath(gamePath, host, sizeof host);
  return outDir + "/" + host;
}

bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error) {
  std::error_code ec;
  // Errors from creating directories are ignored here; a missing folder then shows up as the fopen
  // failure.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Written aside and renamed into place: a file cut short never looks whole.
  const std::string part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + path;
    return false;
  }
  // An empty buffer skips fwrite and produces an empty file, which Present treats as absent.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked because buffered write errors may only appear on close; on any failure the
  // .part file is removed.
  if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool GenerateImages(const std::string& outDir, std::string* error, bool onlyMissing) {
  // Several loader entries can share a file or a mask; this set makes each one written once per
  // run.
  std::set<std::string> written;
  for (size_t i = 0; i < kImageLoadCount; ++i) {
    const ImageLoad& load = kImageLoads[i];
    const ImageFile* file = FindImageFile(load.file);
    // Every entry needs a size entry, and this is checked before the duplicate skip, so a missing
    // size fails the run.
    if (!file) {
      *error = std::string("no size for ") + load.file;
      return false;
    }
    if (written.count(load.file)) continue;
    // Skipped only when both the image and its mask exist; both names are still recorded so later
    // entries skip them too.
    if (onlyMissing && Present(outDir, load.file) && (!load.mask || Present(outDir, load.mask))) {
      written.insert(load.file);
      if (load.mask) written.insert(load.mask);
      continue;
    }
    // One drawing serves both the colour file and the mask.
    const Canvas cv = DrawImage(load, *file);
    if (!WriteImage(outDir, *file, cv, false, error)) return false;
    written.insert(load.file);
    if (load.mask && !written.count(load.mask)) {
      const ImageFile* mask = FindImageFile(load.mask);
      // The mask is written from the same canvas, so its size must equal the image's.
      if (!mask || mask->width != file->width || mask->height != file->height) {
        *error = std::string("mask does not fit ") + load.file;
        return false;
      }
      if (!WriteImage(outDir, *mask, cv, true, error)) return false;
      written.insert(load.mask);
    }
  }
  return true;
}

bool GenerateSounds(const std::string& outDir, std::string* error, bool onlyMissing) {
  for (size_t i = 0; i < kSoundFileCount; ++i) {
    if (onlyMissing && Present(outDir, kSoundFiles[i].file)) continue;
    int rate = 0;
    const std::vector<int16_t> samples = SynthesizeSound(kSoundFiles[i], &rate);
    Bytes bytes = kSoundFiles[i].kind == SoundKind::Music ? EncodeMp3(samples, rate)
                                                          : EncodeWave(samples, rate);
    if (bytes.empty()) {
      *error = std::string("cannot encode ") + kSoundFiles[i].file;
      return false;
    }
    // Every sound is inverted, unlike images, where inversion is per file.
    InvertBytes(bytes);
    if (!WriteFile(HostFile(outDir, kSoundFiles[i].file), bytes, error)) return false;
  }
  return true;
}

bool GenerateMaps(const std::string& outDir, std::string* error, bool onlyMissing) {
  for (const MapFile& m : kMapFiles) {
    if (onlyMissing && Present(outDir, m.file)) continue;
    const std::vector<int32_t> cells = BuildStageMap(m.stage);
    Bytes bytes;
    bytes.reserve(cells.size() * 4);
    // Each cell is written as four little-endian bytes; negative values keep their
    // two's-complement bits.
    for (int32_t c : cells) Put32(bytes, static_cast<uint32_t>(c));
    if (!WriteFile(HostFile(outDir, m.file), bytes, error)) return false;
  }
  return true;
}

bool GenerateAll(const std::string& outDir, std::string* error, bool onlyMissing) {
  // Short-circuits in the order images, sounds, maps, movie; the first failure stops the run and
  // leaves its message in error.
  if (!GenerateImages(outDir, error, onlyMissing) || !GenerateSounds(outDir, error, onlyMissing) ||
      !GenerateMaps(outDir, error, onlyMissing)) {
    return false;
  }
  if (onlyMissing && Present(outDir, kMovieFile)) return true;
  return EncodeMovie(outDir + "/" + kMovieFile, error);
}

bool UpdateDataSet(const std::string& outDir, const std::string& fingerprint, std::string* error) {
  const std::string stampPath = outDir + "/" + kStampFile;
  std::string stamp;
  // A missing stamp leaves the string empty; at most 256 bytes are read.
  if (FILE* f = std::fopen(stampPath.c_str(), "rb")) {
    char buffer[256];
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    stamp.assign(buffer, n);
  }
  const bool current = stamp == fingerprint;
  // The old stamp is removed before a full rebuild, so an interrupted run is not taken as current
  // next time.
  if (!current) std::remove(stampPath.c_str());
  // With a matching stamp, only missing files are generated.
  if (!GenerateAll(outDir, error, current)) return false;
  if (current) return true;
  // The stamp is written only after every file has succeeded.
  return WriteFile(stampPath, Bytes(fingerprint.begin(), fingerprint.end()), error);
}

}  // namespace datagen
