#include "imaging/ImageOperations.h"
