#include "imaging/DragView.h"
