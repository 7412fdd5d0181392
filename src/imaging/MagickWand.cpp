#include "imaging/MagickWand.h"
