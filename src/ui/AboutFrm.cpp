#include "ui/AboutFrm.h"
