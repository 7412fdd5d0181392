#include "imaging/PixelAdapter.h"
