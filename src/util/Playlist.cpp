#include "util/Playlist.h"
