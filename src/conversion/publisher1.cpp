#include "conversion/publisher1.h"
