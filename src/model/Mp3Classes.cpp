#include "model/Mp3Classes.h"
