#include "util/FileUtils.h"
