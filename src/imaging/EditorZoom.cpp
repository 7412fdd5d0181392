#include "imaging/EditorZoom.h"
