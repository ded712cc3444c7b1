#include "model/MpegHeader.h"
