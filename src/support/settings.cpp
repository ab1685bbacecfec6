#include "support/settings.h"
