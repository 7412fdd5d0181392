#include "imaging/SkewHelpers.h"
