#include "ui/Mp3ListModel.h"
