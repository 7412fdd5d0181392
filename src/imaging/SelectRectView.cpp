#include "imaging/SelectRectView.h"
