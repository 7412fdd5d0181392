#include "media/MeterView.h"
