#include "cli/TagTool.h"
