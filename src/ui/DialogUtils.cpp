#include "ui/DialogUtils.h"
