#include "ui/FormUtils.h"
