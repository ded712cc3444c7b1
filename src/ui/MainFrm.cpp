#include "ui/MainFrm.h"
