#include "imaging/CImage.h"
