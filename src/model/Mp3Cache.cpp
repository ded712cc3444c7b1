#include "model/Mp3Cache.h"
