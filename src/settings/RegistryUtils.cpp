#include "settings/RegistryUtils.h"
