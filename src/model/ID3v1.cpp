#include "model/ID3v1.h"
