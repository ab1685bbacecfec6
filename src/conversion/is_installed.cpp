#include "conversion/is_installed.h"
