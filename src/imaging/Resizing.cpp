#include "imaging/Resizing.h"
