#include "imaging/ImageWriting.h"
