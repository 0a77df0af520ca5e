// Movies played into graphics: the movie table (one movie open at a time,
// in slot 0), the open step the file loader runs, the frame update of the
// image front ends, the controls addressed by a graphic's handle, the pause
// and resume around window (de)activation, the release and re-open around a
// device loss, and the full-screen player of the intro.
// The movie's sound track plays through the sound device when there is one.
// The display device has no overlay hardware, so a movie asked for an
// overlay plays through a 24-bit system-memory surface instead, and the
// overlay functions report that no overlay is shown.
#include "graphics/movie.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d/d3d.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/front_dispatch.h"
#include "graphics/graph_manage.h"
#include "platform/file.h"

// Slots indexed by the low 16 bits of a movie handle. The open in this file only ever fills slot
// 0, so at most one movie is open at a time.
MovieData* MovieTable[kMaxMovies];

namespace {

const char kLoadFailed[] = "右記のグラフィックファイルのロードに失敗しました：%s \n";

// Existence is tested by opening the file for reading, so a file that is present but cannot be
// opened counts as missing.
bool FileExists(const char* fileName) {
  FILE* fp = plat::OpenFile(fileName, "rb");
  if (!fp) return false;
  std::fclose(fp);
  return true;
}

// A null sample surface marks a record whose streams were let go by ReleaseMovieStreams and that
// awaits ReopenAllMovies. The controls then do nothing and answer 0.
bool Released(const MovieData* m) { return m->SampleSurface == nullptr; }

// Each pointer is nulled after it is closed, so a second call does nothing. The record itself
// stays allocated for the caller to free.
void ReleaseMovieStreams(MovieData* m) {
  if (m->Stream) plat::CloseMediaStream(m->Stream);
  m->Stream = nullptr;
  if (m->SampleSurface) plat::ReleaseDdSurface(m->SampleSurface);
  m->SampleSurface = nullptr;
}

// The steps common to the controls: the movie of a live graphic, or null
// with the result to return in *result.
MovieData* ControlledMovie(int graphHandle, int* result) {
  const GraphData* g = GetGraphData(graphHandle);
  *result = -1;
  if (!g) return nullptr;
  *result = 0;
  // A graphic without a movie answers 0, and so does a released movie. Only an unknown graphic or
  // a handle naming no record answers -1.
  if (g->MovieHandle == -1) return nullptr;
  MovieData* m = GetMovieData(g->MovieHandle);
  if (!m) {
    *result = -1;
    return nullptr;
  }
  return Released(m) ? nullptr : m;
}

// Walks the live graphics with a movie for the (de)activation handlers.
template <class Step>
int ForEachPlayingMovie(Step&& step) {
  for (int i = 0; i < GraphManage.HighWater; ++i) {
    const GraphData* g = GraphManage.Graph[i];
    if (!g || g->MovieHandle == -1) continue;
    MovieData* m = GetMovieData(g->MovieHandle);
    if (!m) return -1;
    // A released movie stops the walk with 0, so graphics after it are not visited.
    if (Released(m)) return 0;
    if (m->Playing) step(m);
  }
  return 0;
}

}  // namespace

MovieData* GetMovieData(int movieHandle) {
  // The upper 16 bits must equal kMovieHandleKind and the low 16 bits must be below kMaxMovies.
  // For example, 0x30000 names slot 0 and 0x30064 (slot 100) gives null. A handle of -1 fails
  // because its upper bits are 0xFFFF.
  if ((movieHandle & 0xFFFF0000) != kMovieHandleKind || (movieHandle & 0xFFFF) >= kMaxMovies) return nullptr;
  return MovieTable[movieHandle & 0xFFFF];
}

MovieFrame GetMovieFrame(const MovieData* movie) {
  return MovieFrame{movie->SampleSurface, movie->SampleRect, movie->FrameFormat};
}

int OpenMovieStream(plat::DdDevice* device, MovieData* movie, const char* fileName, int* width, int* height,
                    int surfaceKind) {
  // An overlay asked for without an overlay pixel format falls to kind 2. Kind 2 on a 32-bit
  // screen falls to kind 0. So kind 1 on a 32-bit screen without an overlay format ends as 0.
  if (surfaceKind == 1 && !GetOverlayPixelFormat()) surfaceKind = 2;
  if (surfaceKind == 2 && GetScreenColorDepth() == 32) surfaceKind = 0;

  // ReopenAllMovies passes movie->FileName itself, and copying it onto itself would overlap.
  // Longer names are cut to 259 characters.
  if (fileName != movie->FileName) {
    std::strncpy(movie->FileName, fileName, sizeof movie->FileName - 1);
    movie->FileName[sizeof movie->FileName - 1] = '\0';
  }
  plat::DdSurface* own = nullptr;
  // Releases the surface this call made and whatever the record holds, logs the text and gives -1.
  // The record stays allocated for the caller.
  auto fail = [&](const char* text) {
    if (own) plat::ReleaseDdSurface(own);
    ReleaseMovieStreams(movie);
    WriteLog(text);
    return -1;
  };

  movie->Stream = plat::OpenMediaStream(fileName, static_cast<plat::SoundDevice*>(GetDirectSoundObject()));
  if (!movie->Stream) {
    WriteLogFmt("ファイル:%s が開けませんでした、終了します", fileName);
    return -1;
  }
  // GetMovieStateToGraph compares the stream time with this to see the end.
  movie->StopPosition = plat::GetMediaStopPosition(movie->Stream);

  if (surfaceKind != 0) {
    int w = 0, h = 0;
    plat::GetMediaFrameSize(movie->Stream, &w, &h);
    // A zero frame size fails before any surface is created.
    if (w == 0 || h == 0) return fail("動画ファイルではない可能性があります！");
    plat::DdSurfaceDesc desc{};
    desc.Width = w;
    desc.Height = h;
    desc.HasPixelFormat = true;
    if (surfaceKind == 1) {
      desc.Caps = plat::kCapsOverlay | plat::kCapsVideoMemory;
      desc.PixelFormat = *GetOverlayPixelFormat();
    } else {
      desc.Caps = plat::kCapsOffscreenPlain | plat::kCapsSystemMemory;
      desc.PixelFormat = plat::DdPixelFormat{32, plat::kPfRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    }
    own = plat::CreateDdSurface(device, &desc);
    if (!own) {
      return fail("DirectDrawSurface オブジェクトの作成に失敗しました");
    }
  }

  movie->SurfaceKind = surfaceKind;
  plat::DdSurface* sample = nullptr;
  // If the sample cannot use the surface made here, that surface is dropped and the stream tries
  // again with its own surface. The record then says kind 0, so a later reopen asks for kind 0
  // directly.
  if (!plat::CreateMediaSample(movie->Stream, device, own, &sample, &movie->SampleRect)) {
    if (own) plat::ReleaseDdSurface(own);
    own = nullptr;
    movie->SurfaceKind = 0;
    if (!plat::CreateMediaSample(movie->Stream, device, nullptr, &sample, &movie->SampleRect))
      return fail("ストリームサンプルを作成できませんでした！");
  }
  own = nullptr;  // the record holds it now
  movie->SampleSurface = sample;
  // The size comes from the sample rectangle: (0,0,320,240) gives 320×240.
  movie->Width = movie->SampleRect.right - movie->SampleRect.left;
  movie->Height = movie->SampleRect.bottom - movie->SampleRect.top;
  if (width) *width = movie->Width;
  if (height) *height = movie->Height;

  // Taken from the surface actually obtained, which after the fallback may not be the kind that
  // was asked for.
  movie->SystemMemory = (plat::GetDdSurfaceCaps(sample) & plat::kCapsSystemMemory) ? 1 : 0;
  plat::DdPixelFormat format{};
  plat::GetDdSurfacePixelFormat(sample, &format);
  ColorInfoFromPixelFormat(&format, &movie->FrameFormat);

  // LastFrameTime -1 makes the first update after play take a picture. OpenTime starts the clock
  // UpdateMovieFrame falls back on.
  movie->LastFrameTime = -1;
  movie->OpenTime = GetMicroCount(0);
  movie->TimePerFrame = plat::GetMediaTimePerFrame(movie->Stream);
  return 0;
}

int OpenMovieToGraph(const char* fileName, int use3D, int surfaceKind) {
  // The graphic is created at screen depth, without alpha and outside video memory. These settings
  // are saved here and restored afterwards.
  const int savedAlpha = GetTextureAlphaFlag();
  const int savedDepth = GetTextureColorDepth();
  const int savedVideoMemory = IsGraphVideoMemoryAllowed();
  const bool d3dDrawing = IsD3DDrawingActive() != 0;

  if (!fileName || !FileExists(fileName)) {
    WriteLogFmt("グラフィックファイル %s がありません", fileName ? fileName : "");
    return -1;
  }
  // A filled slot 0 refuses any second movie.
  if (MovieTable[0]) {
    WriteLogFmt(kLoadFailed, fileName);
    return -1;
  }
  auto* movie = static_cast<MovieData*>(std::calloc(1, sizeof(MovieData)));
  if (!movie) {
    WriteLog("メモリの確保に失敗しました in OpenMovieToGraph");
    WriteLogFmt(kLoadFailed, fileName);
    return -1;
  }
  MovieTable[0] = movie;
  int width = 0, height = 0;
  if (OpenMovieStream(GetDirectDraw(), movie, fileName, &width, &height, surfaceKind) == -1) {
    std::free(movie);
    MovieTable[0] = nullptr;
    WriteLog("ムービーファイルオープン処理時にエラーが発生しました");
    WriteLogFmt(kLoadFailed, fileName);
    return -1;
  }
  movie->Playing = 0;
  // Every handle made here names slot 0.
  const int movieHandle = kMovieHandleKind;

  // KeepOff3D is afterwards set from whether Direct3D drawing was active on entry, not from its
  // earlier value.
  if (movie->SurfaceKind != 0) GraphManage.KeepOff3D = 1;
  SetTextureColorDepth(GetScreenColorDepth());
  GraphManage.DrawState.CreateGraphAlpha = 0;
  RefreshTextureFormat(0);
  SetGraphVideoMemoryFlag(0);

  GraphData* g = nullptr;
  const int handle = AddGraphData(width, height, use3D, 0, &g, 0);
  // Failing to create the graphic's surfaces ends the program instead of returning.
  if (handle != -1 && BackEndOf(g).CreateGraphSurfaces(g) == -1)
    ExitWithError("グラフィックの作成に失敗しました終了します");

  SetTextureColorDepth(savedDepth);
  GraphManage.DrawState.CreateGraphAlpha = savedAlpha;
  RefreshTextureFormat(0);
  SetGraphVideoMemoryFlag(savedVideoMemory);
  GraphManage.KeepOff3D = d3dDrawing ? 0 : 1;

  if (handle == -1) {  // graphics became disabled: nothing holds the movie
    ReleaseMovieStreams(movie);
    std::free(movie);
    MovieTable[0] = nullptr;
    return -1;
  }
  g->MovieHandle = movieHandle;
  return handle;
}

int CloseMovieOfGraph(int movieHandle) {
  MovieData* m = GetMovieData(movieHandle);
  if (!m) return 0;
  ReleaseMovieStreams(m);
  // Emptying the slot lets the next OpenMovieToGraph succeed.
  MovieTable[movieHandle & 0xFFFF] = nullptr;
  std::free(m);
  return 0;
}

int RestoreMovieSurfacesOfGraph(int movieHandle) {
  MovieData* m = GetMovieData(movieHandle);
  // Only a lost surface is restored. A released record has a null surface and is skipped.
  if (m && m->SampleSurface && plat::IsDdSurfaceLost(m->SampleSurface))
    plat::RestoreDdSurface(m->SampleSurface);
  return 0;
}

int GetMovieSurfaceKind(int movieHandle) {
  const MovieData* m = GetMovieData(movieHandle);
  return m ? m->SurfaceKind : -1;
}

int UpdateMovieFrame(int graphHandle) {
  GraphData* g = GetGraphData(graphHandle);
  if (!g) return -1;
  if (g->MovieHandle == -1) return 0;
  MovieData* m = GetMovieData(g->MovieHandle);
  if (!m) return -1;
  if (Released(m)) return 0;

  int64_t time = plat::GetMediaTime(m->Stream);
  // When the stream reports time 0 after a picture was taken, the time is estimated from the clock
  // since the open, in 100 ns units. For example, 2,000,000 µs gives 20,000,000.
  if (time == 0 && m->LastFrameTime != -1) time = (GetMicroCount(0) - m->OpenTime) * 10;
  const int state = plat::GetMediaState(m->Stream);
  // A floor of 1 avoids dividing by zero. It makes every distinct time a new frame.
  const int64_t perFrame = m->TimePerFrame > 0 ? m->TimePerFrame : 1;
  // Frame indices are compared. With TimePerFrame 333,333, the times 600,000 and 700,000 give
  // indices 1 and 2, so a new frame is taken. The times 400,000 and 600,000 both give index 1, so
  // none is taken.
  const bool newFrame =
      m->Playing && (m->LastFrameTime == -1 || time / perFrame != m->LastFrameTime / perFrame);
  if (newFrame || (time == m->LastFrameTime && state == 1)) {
    // A failed sample update marks the movie stopped, which ends the full-screen loop.
    if (!plat::UpdateMediaSample(m->Stream)) m->Playing = 0;
    // An overlay-kind sample is not copied. Any other kind is copied into the graphic: back end 0
    // through the DirectDraw transfer, otherwise into its textures.
    if (m->SurfaceKind != 1) {
      EndD3DScene();
      if (g->BackEnd == 0) G_DDraw_TransferMovieFrame(m, g);
      else TransferMovieFrameToTextures(m, g);
    }
  }
  // The time is recorded whether or not a picture was taken.
  m->LastFrameTime = time;
  return 0;
}

int PlayMovieToGraph(int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  // The stream is only told on a change of state, so repeated calls do nothing more.
  if (!m->Playing) {
    plat::SetMediaState(m->Stream, 1);
    m->Playing = 1;
  }
  return 0;
}

int PauseMovieToGraph(int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  if (m->Playing) {
    plat::PauseMedia(m->Stream);
    m->Playing = 0;
  }
  return 0;
}

int SeekMovieToGraph(int graphHandle, int milliseconds) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  // Milliseconds times 10000 gives 100 ns units: 1500 ms becomes 15,000,000. Resetting
  // LastFrameTime makes the next update take a picture at the new position.
  plat::SeekMedia(m->Stream, int64_t(milliseconds) * 10000);
  m->LastFrameTime = -1;
  return 0;
}

int SeekMovieFrameToGraph(int graphHandle, int frame) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  // With TimePerFrame 333,333, frame 30 seeks to 9,999,990.
  plat::SeekMedia(m->Stream, m->TimePerFrame * frame);
  m->LastFrameTime = -1;
  return 0;
}

int GetMovieStateToGraph(int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  const int state = plat::GetMediaState(m->Stream);
  // Playing is cleared once the time has reached StopPosition while the stream state is 0. The
  // result is 1 while playing and 0 otherwise.
  if (plat::GetMediaTime(m->Stream) >= m->StopPosition && state == 0) m->Playing = 0;
  return m->Playing;
}

int SetMovieVolumeToGraph(int volume, int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  // The volume is held in 0..10000, then shifted to -10000..0: 7500 sends -2500 and 10000 sends 0.
  if (volume < 0) volume = 0;
  if (volume > 10000) volume = 10000;
  plat::SetMediaVolume(m->Stream, volume - 10000);
  return 0;
}

int GetMovieTimeToGraph(int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  return int(plat::GetMediaTime(m->Stream) / 10000);
}

int GetMovieFrameToGraph(int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  // Gives 0 while the time per frame is unknown.
  return m->TimePerFrame > 0 ? int(plat::GetMediaTime(m->Stream) / m->TimePerFrame) : 0;
}

int64_t GetMovieFrameTimeToGraph(int graphHandle) {
  int result;
  MovieData* m = ControlledMovie(graphHandle, &result);
  if (!m) return result;
  return m->TimePerFrame;
}

int PauseAllMovies() {
  // Only the streams are paused. Playing stays 1, so ResumeAllMovies finds them again.
  return ForEachPlayingMovie([](MovieData* m) { plat::PauseMedia(m->Stream); });
}

int ResumeAllMovies() {
  return ForEachPlayingMovie([](MovieData* m) { plat::SetMediaState(m->Stream, 1); });
}

int ReleaseAllMovies() {
  MovieData* m = MovieTable[0];
  if (m && !Released(m)) {
    // The position is saved for ReopenAllMovies. The Released check keeps a second call from
    // reading a closed stream.
    m->KeptTime = plat::GetMediaTime(m->Stream);
    ReleaseMovieStreams(m);
  }
  return 0;
}

int ReopenAllMovies() {
  MovieData* m = MovieTable[0];
  if (!m || !Released(m)) return 0;
  // Reopens with the stored kind, which a fallback may have lowered to 0, then seeks back and
  // resumes if the movie was playing.
  if (OpenMovieStream(GetDirectDraw(), m, m->FileName, nullptr, nullptr, m->SurfaceKind) == -1) return -1;
  plat::SeekMedia(m->Stream, m->KeptTime);
  if (m->Playing) plat::SetMediaState(m->Stream, 1);
  return 0;
}

int UpdateMovieOverlay(int, int, int, int, int) {
  // No movie ever gets an overlay surface (see the top of this file).
  return -1;
}

int DrawMovieOverlay(int x, int y, int scale, int showFlag, int graphHandle) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphData* g = GetGraphData(graphHandle);
  if (!g) return -1;
  WaitActiveAndRestore();
  // The frame is refreshed before the overlay is asked for. The overlay answer here is always -1.
  UpdateMovieFrame(graphHandle);
  if (g->MovieHandle != -1 && GetMovieData(g->MovieHandle))
    return UpdateMovieOverlay(x, y, scale, g->MovieHandle, showFlag);
  return -1;
}

int PlayMovieFullScreen(const char* fileName, int scale, int noSkip) {
  const int handle = LoadGraphFile(fileName, 0, 0, 1);
  // A file that fails to load answers 0, the same as a movie that played.
  if (handle == -1) return 0;
  PlayMovieToGraph(handle);
  int width = 0, height = 0;
  GetGraphSize(handle, &width, &height);
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  // A huge scale is worked out in 64 bits and its corners held at the int
  // limits, where the picture still covers the screen.
  const int64_t spanX = int64_t(width) * scale, spanY = int64_t(height) * scale;
  // The picture is centred. On a 640-wide screen, width 320 at scale 1 spans 160..480, and at
  // scale 2 it spans 0..640.
  const int64_t left = (screenW - spanX) >> 1, top = (screenH - spanY) >> 1;
  auto hold = [](int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  const int x1 = hold(left), y1 = hold(top), x2 = hold(left + spanX), y2 = hold(top + spanY);

  const int savedScreen = GetDrawScreen();
  SetDrawScreen(-2);
  // Runs until the movie stops, the message pass asks to end, or any key is pressed while noSkip
  // is 0.
  while (GetMovieStateToGraph(handle) == 1) {
    ClearDrawScreen();
    DrawExtendGraph(x1, y1, x2, y2, handle, 0);
    FlipScreen();
    if (ServiceMessages() != 0) break;
    if (noSkip == 0 && GetFirstPressedKey() != 0) break;
  }
  DeleteGraphData(handle, 0);
  SetDrawScreen(savedScreen);
  return 0;
}
