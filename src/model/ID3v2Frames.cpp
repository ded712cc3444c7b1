#include "model/ID3v2Frames.h"
