// Movie entry points the graphics manager and loaders call. The movie player
// does not exist yet: no file opens as a movie, so no graphic ever has one.
#include "graphics/ddraw_drawing.h"
#include "graphics/graph_manage.h"

int OpenMovieToGraph(const char*, int, int) { return -1; }
int CloseMovieOfGraph(int) { return 0; }
int RestoreMovieSurfacesOfGraph(int) { return 0; }
// The drawing front ends' hooks: no movie graphic exists, so there is no
// frame to refresh and no overlay to move.
int UpdateMovieFrame(int) { return 0; }
int UpdateMovieOverlay(int, int, int, int, int) { return -1; }
int GetMovieSurfaceKind(int) { return -1; }
