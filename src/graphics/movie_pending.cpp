// Movie entry points the graphics manager and loaders call. The movie player
// does not exist yet: no file opens as a movie, so no graphic ever has one.
#include "graphics/graph_manage.h"

int OpenMovieToGraph(const char*, int, int) { return -1; }
int CloseMovieOfGraph(int) { return 0; }
int RestoreMovieSurfacesOfGraph(int) { return 0; }
