#include "imaging/ImageFileReader.h"
