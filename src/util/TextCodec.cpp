#include "util/TextCodec.h"
