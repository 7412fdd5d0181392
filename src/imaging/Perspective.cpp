#include "imaging/Perspective.h"
