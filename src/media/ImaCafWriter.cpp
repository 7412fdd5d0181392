#include "media/ImaCafWriter.h"
