#include "imaging/SelectionModel.h"
