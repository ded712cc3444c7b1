#include "model/ID3v2Tag.h"
