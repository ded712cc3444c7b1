#include "util/FileIO.h"
