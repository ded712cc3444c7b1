#include "util/TextUtils.h"
