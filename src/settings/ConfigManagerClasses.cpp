#include "settings/ConfigManagerClasses.h"
