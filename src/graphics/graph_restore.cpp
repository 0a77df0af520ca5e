// Graphics restore after a device loss: once the window procedure has
// rebuilt the device and the surfaces, every graphic still has its record
// and surfaces but not its pixels, and every font has lost its cache. The
// fonts are made again, every graphic is flagged, and the restore callback
// (by default a reload of every graphic that came from a file) refills them.
#include <cstring>

#include "graphics/font.h"
#include "graphics/graph_manage.h"
#include "platform/system.h"

namespace {

// Longest load directory and file name the reload handles; a graphic with a
// longer one is passed over.
constexpr size_t kMaxRestoreDirectory = 128;
constexpr size_t kMaxRestoreFileName = 64;

// The decoded image of the file last loaded, reused by the following
// graphics of the same file (a divided set is decoded once).
struct RestoreImages {
  GraphImage image = {};
  GraphImage alpha = {};
  bool hasImage = false;
  bool hasAlpha = false;
  void Free() {
    if (hasImage) FreeGraphImage(&image);
    if (hasAlpha) FreeGraphImage(&alpha);
    hasImage = hasAlpha = false;
  }
  ~RestoreImages() { Free(); }
};

bool SameSource(const GraphData* previous, const GraphData* g) {
  return previous != nullptr && std::strcmp(previous->FileName, g->FileName) == 0 &&
         std::strcmp(previous->LoadDirectory, g->LoadDirectory) == 0 &&
         previous->ReverseFlag == g->ReverseFlag;
}

}  // namespace

int ResetGraphicsAfterDeviceLoss() {
  // Each font is made again in its own slot with an empty cache.
  RecreateAllFonts();

  int flagged = 0;
  for (int i = 0; i < kMaxGraphs && flagged < GraphManage.GraphCount; ++i) {
    if (GraphData* g = GraphManage.Graph[i]) {
      g->ReloadNeeded = 1;
      ++flagged;
    }
  }

  if (GraphManage.RestoreCallback) GraphManage.RestoreCallback();
  return 0;
}

int RestoreGraphFromFiles() {
  WriteLog("グラフィックを復帰します\n");
  // The whole path, however deep: a cut one could not be made current again.
  char saved[4096];
  const bool haveSaved = plat::GetCurrentDir(saved, sizeof saved);

  RestoreImages images;
  const GraphData* previous = nullptr;
  const int bound = GraphManage.HighWater;
  for (int i = 0; i < bound; ++i) {
    GraphData* g = GraphManage.Graph[i];
    if (!g || !g->ReloadNeeded || g->FileName[0] == '\0') continue;

    if (std::strlen(g->LoadDirectory) <= kMaxRestoreDirectory &&
        std::strlen(g->FileName) <= kMaxRestoreFileName) {
      const bool reuse = i != 0 && images.hasImage && SameSource(previous, g);
      bool loaded = reuse;
      if (!reuse) {
        images.Free();
        plat::SetCurrentDir(g->LoadDirectory);
        WriteLogFmt("パス:%s ファイル:%s をロードします", g->LoadDirectory, g->FileName);
        const int r = LoadGraphImageWithAlpha(g->FileName, nullptr, 0, 0, nullptr, 0, 0,
                                              &images.image, &images.alpha, g->ReverseFlag);
        if (r == -1) {
          WriteLogFmt("パス:%s ファイル:%s がロードできませんでした", g->LoadDirectory,
                      g->FileName);
        } else {
          images.hasImage = true;
          images.hasAlpha = r == 0;
          loaded = true;
        }
      }
      if (loaded) {
        // The transfer records the name into this same record: hand it a copy.
        char name[sizeof g->FileName];
        std::memcpy(name, g->FileName, sizeof name);
        BltImageToGraph(nullptr, nullptr, nullptr, name, 0, &images.image,
                        images.hasAlpha ? &images.alpha : nullptr, g->SrcX, g->SrcY,
                        i | kGraphHandleKind, g->ReverseFlag);
      }
    }
    g->ReloadNeeded = 0;
    previous = g;
  }

  images.Free();
  if (!haveSaved) return 0;
  return plat::SetCurrentDir(saved) ? 1 : 0;
}
