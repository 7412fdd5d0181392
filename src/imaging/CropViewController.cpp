#include "imaging/CropViewController.h"
